/*
 * Drives a test board over a non-blocking loopback TCP socket: connect, send and the reads all
 * wait through wait_for, which polls only for the time left before each call's deadline. read_some
 * is the single place that reads, and it sets peer_closed_ once a read meets the end or an error,
 * which stops every later read. The Qt helpers interleave event processing with polling, so a
 * server running in the same thread keeps working while the test waits. free_tcp_port and
 * open_descriptor_count query the system directly.
 */
#include "support/fake_board.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 because poll takes a negative timeout as "wait forever"; once the deadline has
// passed, poll only checks once.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

FakeBoard::~FakeBoard() { close(); }

// The source is left with -1, so its destructor does not close the socket that moved here.
FakeBoard::FakeBoard(FakeBoard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peer_closed_(other.peer_closed_) {}

// The self-move check matters: without it, close() would shut the socket and exchange would then
// take back -1, leaving the board disconnected.
FakeBoard& FakeBoard::operator=(FakeBoard&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        peer_closed_ = other.peer_closed_;
    }
    return *this;
}

bool FakeBoard::connect(int port, int timeout_ms) { return connect(port, Options{}, timeout_ms); }

// Any earlier connection is closed first and peer_closed_ is reset, so one board can be
// reconnected and reused.
bool FakeBoard::connect(int port, const Options& options, int timeout_ms) {
    close();
    peer_closed_ = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The receive buffer is set before connect so the size is in place before the handshake.
    if (options.receive_buffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer);
    // SO_REUSEADDR lets the bind succeed even when the same local port is already in use towards
    // another server port.
    if (options.local_port > 0) {
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(static_cast<uint16_t>(options.local_port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return false;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // fd_ is set before connect because wait_for polls fd_, not the local fd.
    fd_ = fd;
    // On loopback a non-blocking connect can finish at once.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
    // A pending connect is complete once the socket is writable; SO_ERROR then tells success (0)
    // from refusal or any other failure.
    if (errno == EINPROGRESS && wait_for(POLLOUT, timeout_ms)) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) return true;
    }
    ::close(fd);
    fd_ = -1;
    return false;
}

// Gives -1 both when not connected and when getsockname fails.
int FakeBoard::local_port() const {
    if (fd_ < 0) return -1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    return ntohs(a.sin_port);
}

std::string FakeBoard::address() const { return "127.0.0.1:" + std::to_string(local_port()); }

// On EINTR the loop polls again with the time that is left rather than the whole timeout; a
// timeout of 0 makes a single check.
bool FakeBoard::wait_for(short events, int timeout_ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r > 0) return true;  // ready, or an error/hang-up the next call will report
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE. Empty
// bytes return true without a call, and a return of 0 is treated as failure.
bool FakeBoard::send(const std::string& bytes, int timeout_ms) {
    if (fd_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(POLLOUT, remaining_ms(deadline))) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Each call reads at most min(max, 64 KiB). A return of 0 (orderly close) or any error other than
// EAGAIN/EWOULDBLOCK, a reset for example, marks the peer closed; EAGAIN only means nothing is
// waiting yet.
bool FakeBoard::read_some(std::string& out, size_t max) {
    if (fd_ < 0 || peer_closed_ || max == 0) return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, std::min(max, sizeof buf), 0);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) peer_closed_ = true;
        return false;
    }
}

// The result of wait_for is ignored: after the wait, reads continue until the socket would block
// or the peer closes.
std::string FakeBoard::read_available(int timeout_ms) {
    std::string out;
    if (fd_ < 0) return out;
    wait_for(POLLIN, timeout_ms);
    while (read_some(out, SIZE_MAX)) {
    }
    return out;
}

// Each read asks for n - out.size() bytes only, so the result never exceeds n even when more has
// arrived.
std::string FakeBoard::read_until(size_t n, int timeout_ms) {
    std::string out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0 && out.size() < n && !peer_closed_) {
        if (read_some(out, n - out.size())) continue;
        if (peer_closed_ || !wait_for(POLLIN, remaining_ms(deadline))) break;
    }
    return out;
}

// Stops either when the end has been met or when a wait runs out; the caller tells the two apart
// with peer_closed().
std::string FakeBoard::read_until_closed(int timeout_ms) {
    std::string out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0 && !peer_closed_) {
        if (read_some(out, SIZE_MAX)) continue;
        if (peer_closed_ || !wait_for(POLLIN, remaining_ms(deadline))) break;
    }
    return out;
}

// peer_closed_ is left unchanged; connect resets it.
void FakeBoard::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// With linger on and zero time, close() discards unsent data and sends a reset instead of FIN.
void FakeBoard::reset() {
    if (fd_ < 0) return;
    const linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

void FakeBoard::half_close() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// done() is checked once more when time runs out, so a condition met during the last pass still
// counts. Each pass processes events for up to 10 ms and then sleeps 0.5 ms.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= timeout_ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

// The condition never holds, so the loop always runs for the full ms.
void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

// The idle clock restarts whenever bytes arrive, so a slow but steady stream is read to the end.
// Each read waits only 1 ms, leaving the loop free for the server.
std::string read_pumping(FakeBoard& board, size_t n, int idle_ms) {
    std::string out;
    auto last = Clock::now();
    while (out.size() < n && !board.peer_closed() &&
           Clock::now() - last < std::chrono::milliseconds(idle_ms)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const std::string part = board.read_until(n - out.size(), 1);
        if (part.empty()) continue;
        out += part;
        last = Clock::now();
    }
    return out;
}

// Binding port 0 makes the system pick a port, which is read back and then released by closing the
// socket; another socket may take it before the caller does.
int free_tcp_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// "." and ".." are skipped, and one more is taken off for the descriptor opendir itself holds.
int open_descriptor_count() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace test_support
