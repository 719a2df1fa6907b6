#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "platform/host.h"
#include "platform/threads.h"

// Puts the window into its working state before the operator first sees it.
void on_window_created() {
    main_window.set_width(827);
    // Raises the port box's change event, so on_port_changed runs here too.
    port_edit.set_content("8080");
    tcp_server.set_port(port_from_text(port_edit.content()));
    server_enabled = 0;
    disconnect_button.set_disabled(true);
    send_text_button.set_disabled(true);
    send_picture_button.set_disabled(true);
    platform::combo_clear(local_ip_combo);
    const auto addresses = platform::get_local_ip_list();
    // With no address at all the field stays empty.
    if (!addresses.empty()) local_ip_combo.set_content(addresses.back());
    for (const auto& address : addresses) platform::combo_add_item(local_ip_combo, address);
    send_lock = platform::create_critical_section();
    abort_requested = 0;
    debug_view_edit.set_visible(false);
}
