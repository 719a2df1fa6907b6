// Delivery of control and server events to the program's handlers.
#pragma once

#include <functional>

namespace platform {

// A handler takes no arguments and returns nothing.
using Handler = std::function<void()>;

// Runs the handler on the calling (GUI) thread when events are being
// delivered and the handler is bound; does nothing otherwise. While the
// window is being built from the form no event reaches a handler: writes of
// the form's values raise nothing.
void raise_event(const Handler& handler);

// Event delivery gate, opened by the runtime just before window.created.
void set_events_enabled(bool enabled);

// True on the thread that runs the message loop (the GUI thread).
bool on_gui_thread();

}  // namespace platform
