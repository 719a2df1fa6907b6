// Socket-level pieces of the TCP server component: the listening socket, the
// "a.b.c.d:port" name of a connection, one read pass over a connection, and
// the send side: a bounded queue drained on the GUI thread and an
// interruptible waiting send for other threads. No Qt here; the event side
// is in tcp_server.cpp.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/text.h"

class QSocketNotifier;

namespace platform::tcp {

// The backlog one connection keeps for a board that does not read. While
// fewer bytes than this wait, a send on the GUI thread is taken whole,
// whatever its size; once this many wait, every further one is dropped whole
// until the board has read some.
constexpr size_t kSendQueueLimit = 1 << 20;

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
    // board went) or the server shuts down (see close_sends). Sends in
    // progress give up at their next wait slice.
    std::atomic<bool> closed{false};

    // What goes out next, in order: messages from GUI-thread sends that the
    // socket could not take at once, and places held by sends from other
    // threads. A place at the front belongs to a thread that is handing over
    // its message itself; nothing behind it goes out meanwhile, so two
    // messages never interleave on the wire. Guarded by send_mutex.
    struct Pending {
        Bytes bytes;      // a queued message (empty for a place)
        size_t sent = 0;  // bytes of it already handed over
        uint64_t place = 0;  // non-zero: the place of another thread's send
    };
    std::mutex send_mutex;
    std::condition_variable front_changed;
    std::deque<Pending> pending;
    size_t queued_bytes = 0;  // queued bytes not yet handed over
    uint64_t last_place = 0;

    // The read and write notifiers; touched on the GUI thread only.
    QSocketNotifier* notifier = nullptr;
    QSocketNotifier* write_notifier = nullptr;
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

// GUI thread: hands the socket what it takes at once and queues the rest,
// never waiting. True when the message went or was queued whole. False, with
// nothing sent, when the connection is closed or kSendQueueLimit bytes or
// more are queued already; false when a hand-over fails. Never raises SIGPIPE.
bool send_or_queue(Connection& connection, const Bytes& value);

// GUI thread, when the socket takes data: hands over queued bytes in order
// until the socket is full or another thread's send is next. When a
// hand-over fails the queued messages are dropped (the board has gone).
void drain(Connection& connection);

// True when queued bytes are next to go and wait only for room in the
// socket: then the GUI thread should drain when the socket is writable.
bool drain_due(Connection& connection);

// Any thread other than the GUI thread: takes its place behind what is
// queued, waits up to `wait_seconds` until everything ahead has gone and the
// socket takes data, then hands over every byte of `value` itself, waiting
// again within the same limit when the socket is full. True when every byte
// has gone. False, with nothing sent, when the limit passes, the connection
// closes or `cancelled` (asked only while waiting) returns true before
// anything could be sent; false when a hand-over fails or one of these
// happens midway (bytes already handed over stay sent). Never raises SIGPIPE.
bool send_all(Connection& connection, const Bytes& value, int wait_seconds,
              const std::function<bool()>& cancelled);

// Marks the connection closed, drops what is queued and wakes every send
// that waits for its turn. GUI thread.
void close_sends(Connection& connection);

}  // namespace platform::tcp
