// The turn scheduler: raises board events one at a time, in short time slices.
//
// One event at a time: while one of our handlers runs, a notification that
// reaches us through a nested event loop (a handler that pumps events) is not
// handled; its notifier is switched off and the connection waits its turn.
//
// Turns: board events are raised in slices of kTurnSlice (an event that
// starts within the slice runs to its end). A socket that becomes ready once
// the slice is used up also waits its turn, and the rest are served from a
// zero timer, a slice per pass of the event loop, so keys, clicks and
// repaints are handled between them however many boards are waiting.
// Waiting connections are served first come, first served. Sockets are
// level-triggered, so deferring loses nothing.
#include <QSocketNotifier>
#include <QTimer>

#include "platform/tcp_server_impl.h"

namespace platform {

namespace {

// Board events raised in one pass of the event loop before the window's own
// input gets its turn; a time request's pause alone uses it up.
constexpr auto kTurnSlice = std::chrono::milliseconds(5);

}  // namespace

// A notifier may be the sender of the signal we are inside: never
// delete it under its own feet.
void Server::Impl::dispose(QSocketNotifier* n) {
    if (!n) return;
    n->setEnabled(false);
    if (dispatch_depth > 0)
        n->deleteLater();
    else
        delete n;
}

void Server::Impl::raise(const Handler& handler, const Text& address, Bytes data) {
    current_address = address;
    current_data = std::move(data);
    ++handler_depth;
    struct Restore {
        Impl& i;
        ~Restore() {
            --i.handler_depth;
            i.current_address.clear();
            i.current_data.clear();
            if (i.handler_depth == 0) i.schedule_turn();
        }
    } restore{*this};
    raise_event(handler);
}

// True when a board event may be raised now: no handler of ours runs
// and the current turn's slice is not used up. Opens a turn when none is
// open.
bool Server::Impl::may_raise() {
    if (handler_depth > 0) return false;
    const auto now = Clock::now();
    if (!turn_open) {
        turn_open = true;
        turn_start = now;
        next_turn->start();
        return true;
    }
    return now - turn_start < kTurnSlice;
}

// A later pass of the event loop serves what waits.
void Server::Impl::schedule_turn() {
    if ((!waiting.empty() || listener_deferred) && handler_depth == 0 && !next_turn->isActive())
        next_turn->start();
}

void Server::Impl::defer(const tcp::ConnectionPtr& c) {
    c->notifier->setEnabled(false);
    waiting.push_back(c);
    schedule_turn();
}

// The event loop has had its pass since the turn opened: the listener
// listens again and waiting connections are served, oldest first, for
// one slice.
void Server::Impl::take_turn() {
    turn_open = false;
    if (handler_depth > 0) return;  // inside a handler's nested loop: after it returns
    if (listener_deferred) {
        listener_deferred = false;
        if (listen_notifier) listen_notifier->setEnabled(true);
    }
    while (!waiting.empty() && may_raise()) {
        const tcp::ConnectionPtr c = waiting.front().lock();
        waiting.pop_front();
        if (!c || c->closed.load()) continue;
        serve(c);
        if (!c->closed.load() && c->notifier) c->notifier->setEnabled(true);
    }
    schedule_turn();
}

}  // namespace platform
