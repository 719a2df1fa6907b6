// The listener: the listening socket, and accepting the boards that connect.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include "platform/tcp_server_impl.h"

namespace platform {

namespace {

// At most this many accepts per listener notification, so a flood of
// connecting boards cannot hold the GUI thread.
constexpr int kAcceptBurst = 64;

// After an accept failure that retrying cannot cure at once (out of
// descriptors, out of memory) the listener rests this long.
constexpr int kAcceptBackoffMs = 100;

// A non-blocking, close-on-exec IPv4 socket with SO_REUSEADDR, bound to every
// local address at `port` (1..65535) and listening; -1 when any step fails.
int open_listener(int port) {
    if (port < 1 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local port a socket is bound to, or -1.
int local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return -1;
    return ntohs(a.sin_port);
}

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

void Server::Impl::close_listener() {
    dispose(listen_notifier);
    listen_notifier = nullptr;
    if (listen_fd >= 0) ::close(listen_fd);
    listen_fd = -1;
    bound_port = -1;
    listener_deferred = false;
    ++listen_generation;
}

void Server::Impl::listen_on(int32_t p) {
    close_listener();
    const int fd = open_listener(p);  // -1 for a port outside 1..65535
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
    bound_port = local_port(fd);
}

// The listener rests for a while; a level-triggered notifier on a socket
// whose pending connection cannot be accepted would otherwise fire again
// at once, forever.
void Server::Impl::back_off() {
    listen_notifier->setEnabled(false);
    QTimer::singleShot(kAcceptBackoffMs, &context, [this, generation = listen_generation] {
        if (generation == listen_generation && listen_notifier)
            listen_notifier->setEnabled(true);
    });
}

void Server::Impl::listener_ready() {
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

}  // namespace platform
