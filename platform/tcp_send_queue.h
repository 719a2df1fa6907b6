// Send queueing: a connection's bounded queue, drained on the GUI thread, and
// the waiting send of other threads that takes its place in it. No Qt here.
//
// The bound is tcp::kSendQueueLimit and the queue lives in the Connection
// (tcp_connection.h); messages to one connection go out whole and in order.
#pragma once

#include <functional>

#include "platform/tcp_connection.h"

namespace platform::tcp {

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
// has gone, or when the limit passed or `cancelled` returned true midway and
// the rest of the message waits at the front of the queue (so it goes out
// whole). False, with nothing sent, when the limit passes, the connection
// closes or `cancelled` (asked only while waiting) returns true before
// anything could be sent; false when a hand-over fails or the connection
// closes midway. Never raises SIGPIPE.
bool send_all(Connection& connection, const Bytes& value, int wait_seconds,
              const std::function<bool()>& cancelled);

// Marks the connection closed, drops what is queued and wakes every send
// that waits for its turn. GUI thread.
void close_sends(Connection& connection);

}  // namespace platform::tcp
