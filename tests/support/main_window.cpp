/*
 * Prepares the program's runtime, globals and start window the way the program's start does,
 * registering free_globals to run at exit; a static flag makes every later call return at once.
 */
#include "support/main_window.h"

#include "board_server/form/controls.h"
#include "board_server/form/main_form.h"
#include "board_server/globals.h"
#include "platform/runtime.h"

namespace test_support {

void start_main_window() {
    static bool started = false;
    if (started) return;
    started = true;
    platform::init_runtime(main_form());
    init_globals();
    platform::register_exit_routine(free_globals);
    platform::load_start_window(main_window);
}

}  // namespace test_support
