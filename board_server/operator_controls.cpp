#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"

using platform::Text;

namespace {
constexpr uint32_t lamp_off = 0x00C0C0C0;  // grey
constexpr uint32_t lamp_on = 0x000000FF;   // red
}  // namespace

// Switches the handling of board events on or off; the listener is not touched.
void on_server_toggle_click() {
    if (server_enabled == 1) {
        server_toggle_button.set_caption(platform::ansi("启动服务器"));
        server_lamp_label.set_back_color(lamp_off);
        server_enabled = 0;
        disconnect_button.set_disabled(true);
        send_text_button.set_disabled(true);
        send_picture_button.set_disabled(true);
        platform::combo_clear(client_combo);
    } else {
        server_toggle_button.set_caption(platform::ansi("关闭服务器"));
        server_lamp_label.set_back_color(lamp_on);
        server_enabled = 1;
        disconnect_button.set_disabled(false);
        send_text_button.set_disabled(false);
        send_picture_button.set_disabled(false);
    }
}

int32_t port_from_text(const Text& text) {
    const int64_t whole = platform::truncate_to_int64(platform::to_number(text));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

// Every change of the port box's number moves the listener at once.
void on_port_changed() { tcp_server.set_port(port_from_text(port_edit.content())); }

void on_send_text_click() { send_to_board(client_combo.content(), send_text_edit.content()); }

// There is no operation that closes a board's connection: the button does nothing.
void on_disconnect_click() {}

void on_clear_log_click() { log_edit.set_content(""); }
