// Socket-level pieces of the TCP server component: the listening socket, the
// "a.b.c.d:port" name of a connection, one read pass over a connection and a
// bounded, interruptible send. No Qt here; the event side is in tcp_server.cpp.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/text.h"

class QSocketNotifier;

namespace platform::tcp {

// One accepted connection. It is shared between the server's table and any
// send in progress, on whatever thread: the descriptor is closed only when the
// last reference goes, so a send never meets a closed or reused descriptor.
struct Connection {
    Connection(int fd, Text address);
    ~Connection();  // closes the descriptor
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    const Text address;

    // Set once, on the GUI thread, when the connection leaves the table (the
    // board went) or the server shuts down. Sends in progress give up at
    // their next wait slice.
    std::atomic<bool> closed{false};

    // True for the whole of one send, so two threads' messages to the same
    // board never interleave on the wire. (A flag under a plain mutex rather
    // than a timed mutex, which thread checkers cannot follow.)
    std::mutex send_mutex;
    std::condition_variable send_done;
    bool sending = false;

    // The read notifier; touched on the GUI thread only.
    QSocketNotifier* notifier = nullptr;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// A non-blocking, close-on-exec IPv4 socket with SO_REUSEADDR, bound to every
// local address at `port` (1..65535) and listening; -1 when any step fails.
int open_listener(int port);

// The local port a socket is bound to, or -1.
int local_port(int fd);

// "a.b.c.d:port" for an IPv4 peer (dotted decimal, decimal port without
// leading zeros); empty when the address is not IPv4 or cannot be rendered.
Text address_text(const sockaddr_storage& peer, socklen_t length);

// One read pass: reads what is waiting (at least one byte is asked for),
// then blocks of up to 1024 bytes until nothing more is waiting, appending to
// `batch`, at most kMaxBatch bytes. True when the pass met the end of the
// connection (orderly close or an error such as a reset); false when the
// socket ran dry or the batch is full (the socket stays readable then).
constexpr size_t kMaxBatch = 1 << 20;
bool read_pass(int fd, Bytes& batch);

// Waits up to `wait_seconds` for the connection to take data, then hands over
// every byte of `value`, waiting again within the same limit when the socket
// is full. True when every byte has gone. False, with nothing sent, when the
// limit passes or the connection closes before anything could be sent; false
// when a hand-over fails or the limit passes midway (bytes already handed
// over stay sent). Never raises SIGPIPE. Any thread.
bool send_all(Connection& connection, const Bytes& value, int wait_seconds);

}  // namespace platform::tcp
