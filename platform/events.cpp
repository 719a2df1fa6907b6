/*
 * Gates every handler call behind one atomic flag, which starts open, and identifies the GUI
 * thread by the application's thread.
 */
#include "platform/events.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_events_enabled{true};
}

void raise_event(const Handler& handler) {
    if (handler && g_events_enabled.load()) handler();
}

void set_events_enabled(bool enabled) { g_events_enabled = enabled; }

bool on_gui_thread() {
    auto* app = QCoreApplication::instance();
    // With no application object yet, any calling thread counts as the GUI thread.
    return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace platform
