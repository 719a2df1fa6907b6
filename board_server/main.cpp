#include "board_server/form/controls.h"
#include "board_server/form/main_form.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/transfer/transfer.h"
#include "platform/runtime.h"

// Runs the program from the runtime's start to the closing of the window.
int32_t program_start() {
    platform::init_runtime(main_form());
    init_globals();
    platform::register_exit_routine(free_globals);
    platform::load_start_window(main_window);
    platform::run_message_loop();
    // The window is gone and the connections are closed: a transfer still
    // running ends at its next check, before the exit routines free its state.
    stop_transfer();
    return 0;
}
