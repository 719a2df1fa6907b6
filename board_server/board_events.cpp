#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"
#include "platform/clock.h"
#include "platform/threads.h"

using platform::Text;

namespace {
// The board of the current event becomes the only entry and the text of the
// client list, so that it is the target of every later send. In one step: a
// transfer reading the target meanwhile never finds it empty.
void make_sender_the_target() {
    platform::combo_set_only_item(client_combo, platform::server_client_address(tcp_server));
}
}  // namespace

Text log_line(const Text& message, const Text& stamp) {
    return "---->" + message + "[" + stamp + "]\r\n\r\n";
}

void on_data_arrived() {
    if (server_enabled != 1) return;
    const Text text = platform::to_text(platform::server_received_data(tcp_server));
    last_board_reply.set(text);
    make_sender_the_target();
    // The log box grows by the entry: its text becomes old text + entry.
    log_edit.extend_content(log_line(text, platform::to_text(platform::now())));
    if (!contains_time_request(text)) return;
    const Text reply = time_reply_text(platform::now());
    platform::sleep_ms(10);
    send_to_board(client_combo.content(), reply);
}

void on_client_entered() {
    if (server_enabled != 1) return;
    make_sender_the_target();
}

// A board that leaves changes nothing: the list keeps its address.
void on_client_left() {}
