// The window and component runtime: start-up, exit routines, fatal errors,
// building the window from its form description and the message loop.
#pragma once

#include <cstdint>

#include "platform/form.h"
#include "platform/text.h"

namespace platform {

class Window;

using StartRoutine = int32_t (*)();
using ExitRoutine = void (*)();

// The application start: sets up the runtime, calls `start` once and, when it
// returns, runs the orderly shutdown (connections closed, exit routines in
// registration order, critical sections deleted). Returns the process's exit
// code, 0. An exit() before that shutdown has ended (Qt's exit(1) when the
// display's connection breaks) ends the process at once with exit()'s code,
// without the exit routines and without static destructors.
int run_application(int argc, char** argv, StartRoutine start);

// Makes the program's folder the current directory, checks the form
// description and binds each of its events to its handler. A form that does
// not hold together is the fatal error "载入窗口模板数据段出错!".
void init_runtime(const FormDescription& form);

// Adds a routine to the exit routines once (a second registration adds nothing).
void register_exit_routine(ExitRoutine routine);

// Builds the window and every control of its form with events held back,
// starts the form's servers, raises window.created (its handler runs to its
// end inside this call), then shows the window.
void load_start_window(Window& window);

// Delivers events to their handlers until the last window is gone; returns
// at once when no window is open.
void run_message_loop();

// Shows "运行时出错!" and the message in a box titled "错误" (on an
// interactive display), writes the same text to stderr, and ends the process
// with exit code -1 without running the exit routines.
[[noreturn]] void fatal_error(const Text& message);

// Destroys the window's widgets and stops its servers; the handles keep their
// models. Part of the shutdown; tests use it to build the window again.
void unload_window(Window& window);

}  // namespace platform
