// Connection output: a send by address, and the write notifier that drains
// a connection's queue on the GUI thread as the board reads.
#include <QSocketNotifier>

#include "platform/tcp_send_queue.h"
#include "platform/tcp_server_impl.h"

namespace platform {

using tcp::Connection;
using tcp::ConnectionPtr;

// The write notifier drains the queue while the board reads; it is off
// whenever nothing waits only for room.
void Server::Impl::arm_writer(const ConnectionPtr& c) {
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

void Server::Impl::connection_writable(const ConnectionPtr& c) {
    if (c->closed.load() || !c->write_notifier) return;
    tcp::drain(*c);
    if (!tcp::drain_due(*c)) c->write_notifier->setEnabled(false);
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

}  // namespace platform
