// Send queueing: a bounded queue drained on the GUI thread, and waiting sends from other threads.
#include "platform/tcp_send_queue.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace platform::tcp {

namespace {

using Clock = std::chrono::steady_clock;

// Longest single sleep of a waiting send: how quickly it notices that the
// connection closed, the server shut down or its caller cancelled it.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

using Cancel = std::function<bool()>;

bool is_cancelled(const Cancel& cancelled) { return cancelled && cancelled(); }

// Waits until the socket takes data. False when the deadline passes first,
// the connection is closed, the wait is cancelled, or the socket reports an
// error or hang-up without being writable. A socket writable at once is
// never cancelled.
bool wait_writable(const Connection& c, Clock::time_point deadline, const Cancel& cancelled) {
    for (bool waited = false;; waited = true) {
        if (c.closed.load() || (waited && is_cancelled(cancelled))) return false;
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        const auto slice = std::min<Clock::duration>(left, kWaitSlice);
        // Round up, so a wait never ends a fraction of a millisecond early.
        const int ms = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        pollfd p{c.fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r > 0) {
            if (p.revents & POLLOUT) return !c.closed.load();
            return false;  // POLLERR / POLLHUP / POLLNVAL without room to write
        }
        if (Clock::now() >= deadline) return false;
    }
}

// One non-blocking hand-over: the number of bytes the socket took, 0 when it
// is full, -1 when the connection failed (EPIPE, ECONNRESET, ...).
ssize_t hand_over(int fd, const char* data, size_t size) {
    for (;;) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// Under send_mutex: drops every queued message, keeping the places of other
// threads' sends (those end by themselves).
void drop_queued(Connection& c) {
    c.pending.erase(std::remove_if(c.pending.begin(), c.pending.end(),
                                   [](const Connection::Pending& p) { return p.place == 0; }),
                    c.pending.end());
    c.queued_bytes = 0;
}

// Under send_mutex: gives up a send's place and wakes whoever is next.
void leave_place(Connection& c, uint64_t place) {
    c.pending.erase(std::remove_if(c.pending.begin(), c.pending.end(),
                                   [place](const Connection::Pending& p) { return p.place == place; }),
                    c.pending.end());
    c.front_changed.notify_all();
}

// A waiting send that stops midway (its limit passed or it was cancelled)
// leaves the rest of its message in its place at the front of the queue, to
// go out from the GUI thread as the board reads: the board never gets a
// torn message with the next one behind it. True when the rest is queued.
bool queue_rest(Connection& c, uint64_t place, const Bytes& value, size_t sent) {
    std::lock_guard<std::mutex> lock(c.send_mutex);
    if (c.closed.load()) return false;
    for (auto& p : c.pending) {
        if (p.place != place) continue;
        p = Connection::Pending{value, sent, 0};
        c.queued_bytes += value.size() - sent;
        return true;
    }
    return false;
}

}  // namespace

bool send_or_queue(Connection& c, const Bytes& value) {
    std::lock_guard<std::mutex> lock(c.send_mutex);
    // The bound limits the backlog, not one message: any message is taken
    // whole while less than the bound waits.
    if (c.closed.load() || c.queued_bytes >= kSendQueueLimit) return false;
    size_t sent = 0;
    if (c.pending.empty()) {
        // Nothing ahead of this message: the socket gets what it takes now.
        while (sent < value.size()) {
            const ssize_t n = hand_over(c.fd, value.data() + sent, value.size() - sent);
            if (n < 0) return false;
            if (n == 0) break;  // full
            sent += static_cast<size_t>(n);
        }
        if (sent == value.size()) return true;
    }
    c.pending.push_back(Connection::Pending{value, sent, 0});
    c.queued_bytes += value.size() - sent;
    return true;
}

void drain(Connection& c) {
    std::lock_guard<std::mutex> lock(c.send_mutex);
    while (!c.pending.empty() && c.pending.front().place == 0) {
        auto& m = c.pending.front();
        const ssize_t n = hand_over(c.fd, m.bytes.data() + m.sent, m.bytes.size() - m.sent);
        if (n == 0) return;  // full: the rest waits for room
        if (n < 0) {
            drop_queued(c);
            break;
        }
        m.sent += static_cast<size_t>(n);
        c.queued_bytes -= static_cast<size_t>(n);
        if (m.sent == m.bytes.size()) c.pending.pop_front();
    }
    // Another thread's send may be next now.
    c.front_changed.notify_all();
}

bool drain_due(Connection& c) {
    std::lock_guard<std::mutex> lock(c.send_mutex);
    return !c.closed.load() && !c.pending.empty() && c.pending.front().place == 0;
}

bool send_all(Connection& c, const Bytes& value, int wait_seconds, const Cancel& cancelled) {
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(0, wait_seconds));

    // Everything queued before this call, and other threads' messages, go
    // out whole first; the time spent waiting for them counts against this
    // call's limit.
    uint64_t place = 0;
    {
        std::unique_lock<std::mutex> lock(c.send_mutex);
        if (c.closed.load()) return false;
        place = ++c.last_place;
        c.pending.push_back(Connection::Pending{{}, 0, place});
        while (c.pending.front().place != place) {
            if (c.closed.load() || Clock::now() >= deadline || is_cancelled(cancelled)) {
                leave_place(c, place);
                return false;
            }
            c.front_changed.wait_for(lock, kWaitSlice);
        }
    }
    // Our place stays at the front until we are done, so the GUI thread
    // queues meanwhile and nothing else goes out.
    struct Release {
        Connection& c;
        uint64_t place;
        ~Release() {
            std::lock_guard<std::mutex> lock(c.send_mutex);
            leave_place(c, place);
        }
    } release{c, place};

    if (!wait_writable(c, deadline, cancelled)) return false;

    size_t sent = 0;
    while (sent < value.size()) {
        if (c.closed.load()) return false;
        const ssize_t n = hand_over(c.fd, value.data() + sent, value.size() - sent);
        if (n < 0) return false;  // EPIPE, ECONNRESET, ...
        if (n == 0) {
            if (!wait_writable(c, deadline, cancelled)) return queue_rest(c, place, value, sent);
            continue;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void close_sends(Connection& c) {
    std::lock_guard<std::mutex> lock(c.send_mutex);
    c.closed = true;
    drop_queued(c);
    c.front_changed.notify_all();
}

}  // namespace platform::tcp
