// The program's routines: start-up and the handlers bound by the form.
#pragma once

#include <cstdint>

#include "platform/text.h"

// Start and window set-up.
int32_t program_start();
void on_window_created();

// Board events, log and time reply.
void on_data_arrived();
void on_client_entered();
void on_client_left();
platform::Text log_line(const platform::Text& message, const platform::Text& stamp);

// Operator's controls over the board link.
void on_server_toggle_click();
void on_port_changed();
void on_send_text_click();
void on_disconnect_click();
void on_clear_log_click();

// The port box's text as the value written to the server's port: the number
// at its start, truncated toward zero, its low 32 bits as a signed integer.
int32_t port_from_text(const platform::Text& text);

// Preview composition: typed text, font, picture, display mode and clearing.
void on_text_input_changed();
void render_text_to_preview();
void on_font_button_click();
void on_select_picture_click();
void on_display_mode_changed();
void on_clear_preview_click();

// The preview as a board sees it, and the character view beside the log.
void build_oled_bitmap();
void on_debug_view_click();

// The picture transfer to the current board.
void on_send_picture_click();
void on_abort_send_click();
void send_picture_to_board();
