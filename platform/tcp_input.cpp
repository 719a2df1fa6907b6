// Connection input: admitting a board, reading what it sends, and its end.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <algorithm>

#include "platform/tcp_send_queue.h"
#include "platform/tcp_server_impl.h"

namespace platform {

using tcp::Connection;
using tcp::ConnectionPtr;

void Server::Impl::admit(int fd, const sockaddr_storage& peer, socklen_t length) {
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
void Server::Impl::remove(const ConnectionPtr& c) {
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        table.erase(std::remove(table.begin(), table.end(), c), table.end());
    }
    close(c);
}

void Server::Impl::close(const ConnectionPtr& c) {
    tcp::close_sends(*c);
    dispose(c->notifier);
    c->notifier = nullptr;
    dispose(c->write_notifier);
    c->write_notifier = nullptr;
}

void Server::Impl::connection_ready(const ConnectionPtr& c) {
    if (c->closed.load()) return;
    // Those that became ready earlier go first.
    if (!waiting.empty() || !may_raise()) {
        defer(c);
        return;
    }
    serve(c);
}

// One read pass and its events.
void Server::Impl::serve(const ConnectionPtr& c) {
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

}  // namespace platform
