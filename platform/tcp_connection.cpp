// A connection's record, its "a.b.c.d:port" name and one read pass over it.
#include "platform/tcp_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

namespace platform::tcp {

namespace {

constexpr size_t kReadBlock = 1024;

}  // namespace

Connection::Connection(int fd_, Text address_) : fd(fd_), address(std::move(address_)) {}

Connection::~Connection() {
    if (fd >= 0) ::close(fd);
}

Text address_text(const sockaddr_storage& peer, socklen_t length) {
    if (peer.ss_family != AF_INET || length < static_cast<socklen_t>(sizeof(sockaddr_in)))
        return {};
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    char host[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &in.sin_addr, host, sizeof host) == nullptr) return {};
    return Text(host) + ":" + std::to_string(ntohs(in.sin_port));
}

bool read_pass(int fd, Bytes& batch) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 1) waiting = 1;
    size_t want = static_cast<size_t>(waiting);
    for (;;) {
        // A board that sends faster than we read would otherwise keep one
        // pass going for ever; the rest comes as the next batch.
        if (batch.size() >= kMaxBatch) return false;
        want = std::min(want, kMaxBatch - batch.size());
        const size_t old = batch.size();
        batch.resize(old + want);
        const ssize_t n = ::recv(fd, &batch[old], want, 0);
        if (n > 0) {
            batch.resize(old + static_cast<size_t>(n));
            want = kReadBlock;
            continue;
        }
        batch.resize(old);
        if (n == 0) return true;  // orderly close (or half-close) by the board
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        return true;  // ECONNRESET, ETIMEDOUT, ...: the connection is over
    }
}

}  // namespace platform::tcp
