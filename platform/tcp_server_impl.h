// The Server component's inner state, shared by the files that serve it.
//
// Everything runs on the Qt event loop of the GUI thread, one
// level-triggered QSocketNotifier per socket: accepting (tcp_listener.cpp),
// raising board events in turns (tcp_turns.cpp), reading and closing
// connections (tcp_input.cpp), and draining what waits to be sent
// (tcp_output.cpp, over the queue of tcp_send_queue.h). Only the table of
// open connections is also read by sends on other threads; a mutex guards it.
#pragma once

#include <sys/socket.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/events.h"
#include "platform/gui_poster.h"
#include "platform/tcp_connection.h"
#include "platform/tcp_server.h"

class QSocketNotifier;
class QTimer;

namespace platform {

struct Server::Impl {
    using Clock = std::chrono::steady_clock;

    Impl();   // tcp_server.cpp
    ~Impl();  // stop()

    // ---- GUI thread ----
    bool active = false;             // between create() and shutdown()
    std::atomic<int32_t> port{0};    // Server.port as last written
    std::atomic<int> bound_port{-1}; // what the listener is bound to, or -1
    int listen_fd = -1;
    QSocketNotifier* listen_notifier = nullptr;
    unsigned listen_generation = 0;  // changes whenever the listener closes
    bool listener_deferred = false;

    Handler entered, arrived, left;

    // The event being raised: its connection's address and its read batch.
    Text current_address;
    Bytes current_data;
    int handler_depth = 0;   // > 0 while one of our handlers runs
    int dispatch_depth = 0;  // > 0 inside one of our notifier callbacks

    // Readable connections waiting their turn, notifiers off, oldest first.
    std::deque<std::weak_ptr<tcp::Connection>> waiting;
    bool turn_open = false;  // from the turn's first event until next_turn fires
    Clock::time_point turn_start;

    // Receiver of every notifier and timer callback: they all die with it.
    QObject context;
    QTimer* next_turn = nullptr;  // ends the turn, then serves what waits
    // Work that a send on another thread leaves for the GUI thread.
    GuiPoster* poster = new GuiPoster(&context);

    // ---- any thread ----
    mutable std::mutex table_mutex;
    std::vector<tcp::ConnectionPtr> table;  // in order of acceptance

    struct DispatchScope {
        explicit DispatchScope(Impl& i) : impl(i) { ++impl.dispatch_depth; }
        ~DispatchScope() { --impl.dispatch_depth; }
        Impl& impl;
    };

    // tcp_server.cpp: the end of the program.
    void stop();

    // tcp_turns.cpp: one event at a time, in turns.
    void dispose(QSocketNotifier* n);
    void raise(const Handler& handler, const Text& address, Bytes data);
    bool may_raise();
    void schedule_turn();
    void defer(const tcp::ConnectionPtr& c);
    void take_turn();

    // tcp_listener.cpp: listening and accepting.
    void close_listener();
    void listen_on(int32_t p);
    void back_off();
    void listener_ready();

    // tcp_input.cpp: a connection from its arrival to its end.
    void admit(int fd, const sockaddr_storage& peer, socklen_t length);
    void remove(const tcp::ConnectionPtr& c);
    void close(const tcp::ConnectionPtr& c);
    void connection_ready(const tcp::ConnectionPtr& c);
    void serve(const tcp::ConnectionPtr& c);

    // tcp_output.cpp: draining a connection's queue as the board reads.
    void arm_writer(const tcp::ConnectionPtr& c);
    void connection_writable(const tcp::ConnectionPtr& c);
};

}  // namespace platform
