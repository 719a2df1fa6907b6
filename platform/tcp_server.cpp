// The Server component's face: its life, its port, its handlers and the
// event's address and data. The work is done in tcp_listener.cpp,
// tcp_turns.cpp, tcp_input.cpp and tcp_output.cpp (see tcp_server_impl.h).
#include "platform/tcp_server.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <QTimer>

#include <algorithm>

#include "platform/tcp_server_impl.h"

namespace platform {

Server::Impl::Impl() {
    next_turn = new QTimer(&context);
    next_turn->setSingleShot(true);
    next_turn->setInterval(0);
    QObject::connect(next_turn, &QTimer::timeout, &context, [this] { take_turn(); });
}

Server::Impl::~Impl() { stop(); }

// Closes the listener and every connection; no event. Waiting sends see
// `closed` (and the shut-down socket) and give up.
void Server::Impl::stop() {
    active = false;
    close_listener();
    std::vector<tcp::ConnectionPtr> all;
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
