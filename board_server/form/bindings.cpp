/*
 * Maps each control name and event kind of the form to the handler that runs for it. main_form.cpp
 * stores this list in the form description, so each name here must equal a name given to add
 * there.
 */
#include "board_server/form/main_form.h"
#include "board_server/handlers.h"

using platform::Event;

std::vector<platform::EventBinding> main_form_bindings() {
    // tcp_server has no visible control, yet it takes three entries: data arriving, a board
    // entering and a board leaving.
    return {
        {"main_window", Event::created, on_window_created},
        {"server_toggle_button", Event::clicked, on_server_toggle_click},
        {"port_edit", Event::content_changed, on_port_changed},
        {"send_text_button", Event::clicked, on_send_text_click},
        {"disconnect_button", Event::clicked, on_disconnect_click},
        {"clear_log_button", Event::clicked, on_clear_log_click},
        {"tcp_server", Event::data_arrived, on_data_arrived},
        {"tcp_server", Event::client_entered, on_client_entered},
        {"tcp_server", Event::client_left, on_client_left},
        {"text_input_edit", Event::content_changed, on_text_input_changed},
        {"display_mode_combo", Event::item_selected, on_display_mode_changed},
        {"select_picture_button", Event::clicked, on_select_picture_click},
        {"font_button", Event::clicked, on_font_button_click},
        {"clear_preview_button", Event::clicked, on_clear_preview_click},
        {"debug_view_button", Event::clicked, on_debug_view_click},
        {"send_picture_button", Event::clicked, on_send_picture_click},
        {"abort_send_button", Event::clicked, on_abort_send_click},
    };
}
