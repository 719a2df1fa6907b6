// Builds the program's real window once per test process, as the program's
// start does, without entering the message loop.
#pragma once

namespace test_support {

// init_runtime, init_globals, free_globals registered, window loaded
// (on_window_created has run). Later calls do nothing.
void start_main_window();

}  // namespace test_support
