// The Server component on the Qt event loop: one level-triggered
// QSocketNotifier per socket, all on the GUI thread. Accepting, reading and
// closing happen there; the table of open connections is also read by sends
// on other threads and is guarded by a mutex.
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
//
// Sending: what a connection cannot take at once from a GUI-thread send is
// queued (tcp_connection.h) and drained by a write notifier as the board
// reads.
#include "platform/tcp_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/gui_poster.h"
#include "platform/tcp_connection.h"

namespace platform {

using tcp::Connection;
using tcp::ConnectionPtr;

namespace {

// At most this many accepts per listener notification, so a flood of
// connecting boards cannot hold the GUI thread.
constexpr int kAcceptBurst = 64;

// After an accept failure that retrying cannot cure at once (out of
// descriptors, out of memory) the listener rests this long.
constexpr int kAcceptBackoffMs = 100;

// Board events raised in one pass of the event loop before the window's own
// input gets its turn; a time request's pause alone uses it up.
constexpr auto kTurnSlice = std::chrono::milliseconds(5);

using Clock = std::chrono::steady_clock;

bool transient_accept_error(int e) {
    // Errors of a connection that died before it was accepted: try the next.
    switch (e) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct Server::Impl {
    Impl() {
        next_turn = new QTimer(&context);
        next_turn->setSingleShot(true);
        next_turn->setInterval(0);
        QObject::connect(next_turn, &QTimer::timeout, &context, [this] { take_turn(); });
    }
    ~Impl() { stop(); }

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
    std::deque<std::weak_ptr<Connection>> waiting;
    bool turn_open = false;  // from the turn's first event until next_turn fires
    Clock::time_point turn_start;

    // Receiver of every notifier and timer callback: they all die with it.
    QObject context;
    QTimer* next_turn = nullptr;  // ends the turn, then serves what waits
    // Work that a send on another thread leaves for the GUI thread.
    GuiPoster* poster = new GuiPoster(&context);

    // ---- any thread ----
    mutable std::mutex table_mutex;
    std::vector<ConnectionPtr> table;  // in order of acceptance

    struct DispatchScope {
        explicit DispatchScope(Impl& i) : impl(i) { ++impl.dispatch_depth; }
        ~DispatchScope() { --impl.dispatch_depth; }
        Impl& impl;
    };

    // A notifier may be the sender of the signal we are inside: never
    // delete it under its own feet.
    void dispose(QSocketNotifier* n) {
        if (!n) return;
        n->setEnabled(false);
        if (dispatch_depth > 0)
            n->deleteLater();
        else
            delete n;
    }

    void raise(const Handler& handler, const Text& address, Bytes data) {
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
    bool may_raise() {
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
    void schedule_turn() {
        if ((!waiting.empty() || listener_deferred) && handler_depth == 0 && !next_turn->isActive())
            next_turn->start();
    }

    void defer(const ConnectionPtr& c) {
        c->notifier->setEnabled(false);
        waiting.push_back(c);
        schedule_turn();
    }

    // The event loop has had its pass since the turn opened: the listener
    // listens again and waiting connections are served, oldest first, for
    // one slice.
    void take_turn() {
        turn_open = false;
        if (handler_depth > 0) return;  // inside a handler's nested loop: after it returns
        if (listener_deferred) {
            listener_deferred = false;
            if (listen_notifier) listen_notifier->setEnabled(true);
        }
        while (!waiting.empty() && may_raise()) {
            const ConnectionPtr c = waiting.front().lock();
            waiting.pop_front();
            if (!c || c->closed.load()) continue;
            serve(c);
            if (!c->closed.load() && c->notifier) c->notifier->setEnabled(true);
        }
        schedule_turn();
    }

    // ---- listener ----

    void close_listener() {
        dispose(listen_notifier);
        listen_notifier = nullptr;
        if (listen_fd >= 0) ::close(listen_fd);
        listen_fd = -1;
        bound_port = -1;
        listener_deferred = false;
        ++listen_generation;
    }

    void listen_on(int32_t p) {
        close_listener();
        const int fd = tcp::open_listener(p);  // -1 for a port outside 1..65535
        if (fd < 0) return;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        if (!n->isValid()) {
            delete n;
            ::close(fd);
            return;
        }
        QObject::connect(n, &QSocketNotifier::activated, &context, [this] { listener_ready(); });
        listen_fd = fd;
        listen_notifier = n;
        bound_port = tcp::local_port(fd);
    }

    // The listener rests for a while; a level-triggered notifier on a socket
    // whose pending connection cannot be accepted would otherwise fire again
    // at once, forever.
    void back_off() {
        listen_notifier->setEnabled(false);
        QTimer::singleShot(kAcceptBackoffMs, &context, [this, generation = listen_generation] {
            if (generation == listen_generation && listen_notifier)
                listen_notifier->setEnabled(true);
        });
    }

    void listener_ready() {
        if (!listen_notifier) return;
        DispatchScope scope(*this);
        for (int i = 0; i < kAcceptBurst; ++i) {
            if (!may_raise()) {
                listen_notifier->setEnabled(false);
                listener_deferred = true;
                schedule_turn();
                return;
            }
            const unsigned generation = listen_generation;
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (transient_accept_error(errno)) continue;
                back_off();  // EMFILE, ENFILE, ENOBUFS, ENOMEM, anything unexpected
                return;
            }
            admit(fd, peer, length);
            // A handler may have moved or closed the listener.
            if (generation != listen_generation) return;
        }
    }

    // ---- connections ----

    void admit(int fd, const sockaddr_storage& peer, socklen_t length) {
        Text address = tcp::address_text(peer, length);
        if (address.empty()) {
            ::close(fd);
            return;
        }
        // Every message is a short text that the board waits for: it goes
        // out at once, also right behind one the board has not acknowledged
        // yet (a transfer's immediate resend), instead of waiting for the
        // board's delayed acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Connection>(fd, std::move(address));  // owns fd now
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        if (!n->isValid()) {
            delete n;
            return;  // closed with the connection, no event
        }
        c->notifier = n;
        QObject::connect(n, &QSocketNotifier::activated, &context,
                         [this, w = std::weak_ptr<Connection>(c)] {
                             if (auto conn = w.lock()) connection_ready(conn);
                         });
        {
            std::lock_guard<std::mutex> lock(table_mutex);
            table.push_back(c);
        }
        raise(entered, c->address, {});
    }

    // `c` stays referenced until the caller's copy goes, so its descriptor is
    // closed only after the client-left event.
    void remove(const ConnectionPtr& c) {
        {
            std::lock_guard<std::mutex> lock(table_mutex);
            table.erase(std::remove(table.begin(), table.end(), c), table.end());
        }
        close(c);
    }

    void close(const ConnectionPtr& c) {
        tcp::close_sends(*c);
        dispose(c->notifier);
        c->notifier = nullptr;
        dispose(c->write_notifier);
        c->write_notifier = nullptr;
    }

    void connection_ready(const ConnectionPtr& c) {
        if (c->closed.load()) return;
        // Those that became ready earlier go first.
        if (!waiting.empty() || !may_raise()) {
            defer(c);
            return;
        }
        serve(c);
    }

    // One read pass and its events.
    void serve(const ConnectionPtr& c) {
        DispatchScope scope(*this);
        Bytes batch;
        const bool ended = tcp::read_pass(c->fd, batch);
        if (!batch.empty()) {
            raise(arrived, c->address, std::move(batch));
            if (c->closed.load()) return;  // the server shut down during the handler
        }
        if (ended) {
            remove(c);
            raise(left, c->address, {});
        }
    }

    // Closes the listener and every connection; no event. Waiting sends see
    // `closed` (and the shut-down socket) and give up.
    void stop() {
        active = false;
        close_listener();
        std::vector<ConnectionPtr> all;
        {
            std::lock_guard<std::mutex> lock(table_mutex);
            all.swap(table);
        }
        for (auto& c : all) {
            // The descriptor may live on a moment in a send's hands; the
            // board sees the end now.
            ::shutdown(c->fd, SHUT_RDWR);
            close(c);
        }
        waiting.clear();
        next_turn->stop();
        turn_open = false;
    }

    // ---- sending ----

    // The write notifier drains the queue while the board reads; it is off
    // whenever nothing waits only for room.
    void arm_writer(const ConnectionPtr& c) {
        if (c->closed.load()) return;
        if (!c->write_notifier) {
            auto* n = new QSocketNotifier(c->fd, QSocketNotifier::Write);
            if (!n->isValid()) {
                delete n;
                return;
            }
            c->write_notifier = n;
            QObject::connect(n, &QSocketNotifier::activated, &context,
                             [this, w = std::weak_ptr<Connection>(c)] {
                                 if (auto conn = w.lock()) connection_writable(conn);
                             });
        }
        c->write_notifier->setEnabled(true);
    }

    void connection_writable(const ConnectionPtr& c) {
        if (c->closed.load() || !c->write_notifier) return;
        tcp::drain(*c);
        if (!tcp::drain_due(*c)) c->write_notifier->setEnabled(false);
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { shutdown(); }

void Server::create(int32_t port) {
    raise_descriptor_limit();
    impl_->active = true;
    impl_->port = std::max<int32_t>(1, port);
    impl_->listen_on(impl_->port);
}

void Server::shutdown() { impl_->stop(); }

int32_t Server::port() const { return impl_->port; }

void Server::set_port(int32_t port) {
    if (port < 1) port = 1;
    if (port == impl_->port) return;
    impl_->port = port;
    if (impl_->active) impl_->listen_on(port);
}

int Server::listening_port() const { return impl_->bound_port; }

int Server::connection_count() const {
    std::lock_guard<std::mutex> lock(impl_->table_mutex);
    return static_cast<int>(impl_->table.size());
}

void Server::on_client_entered(Handler handler) { impl_->entered = std::move(handler); }
void Server::on_data_arrived(Handler handler) { impl_->arrived = std::move(handler); }
void Server::on_client_left(Handler handler) { impl_->left = std::move(handler); }

Text server_client_address(const Server& server) {
    if (!on_gui_thread()) return {};
    return server.impl_->current_address;
}

Bytes server_received_data(const Server& server) {
    if (!on_gui_thread()) return {};
    return server.impl_->current_data;
}

bool server_send(Server& server, const Text& address, const Bytes& value, int wait_seconds,
                 const std::function<bool()>& cancelled) {
    if (address.empty()) return false;
    Server::Impl& impl = *server.impl_;
    ConnectionPtr target;
    {
        std::lock_guard<std::mutex> lock(impl.table_mutex);
        for (const auto& c : impl.table) {
            if (c->address == address) {
                target = c;
                break;
            }
        }
    }
    if (!target) return false;
    if (on_gui_thread()) {
        const bool ok = tcp::send_or_queue(*target, value);
        if (tcp::drain_due(*target)) impl.arm_writer(target);
        return ok;
    }
    const bool ok = tcp::send_all(*target, value, wait_seconds, cancelled);
    // GUI-thread messages queued behind this one go out from the GUI thread.
    if (tcp::drain_due(*target))
        impl.poster->post([&impl, w = std::weak_ptr<Connection>(target)] {
            if (auto c = w.lock()) impl.arm_writer(c);
        });
    return ok;
}

void raise_descriptor_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

}  // namespace platform
