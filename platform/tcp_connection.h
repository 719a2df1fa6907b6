// One accepted connection: its record (shared between the server's table and
// sends on any thread), its "a.b.c.d:port" name and one read pass over it.
// What waits to be sent is handled in tcp_send_queue.h. No Qt here.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

}  // namespace platform::tcp
