#include "board_server/form/controls.h"
#include "board_server/form/main_form.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "platform/runtime.h"

// Runs the program from the runtime's start to the closing of the window.
int32_t program_start() {
    platform::init_runtime(main_form());
    init_globals();
    platform::register_exit_routine(free_globals);
    platform::load_start_window(main_window);
    platform::run_message_loop();
    return 0;
}
