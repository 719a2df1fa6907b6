// A board for tests: a TCP client on 127.0.0.1 driven step by step from the
// test (connect, send, read with a timeout, close, reset, half-close), plus
// small helpers for tests that run real sockets on the Qt event loop.
//
// The board's socket is non-blocking inside; every call that waits does so
// with poll() and a timeout, so a test never hangs on a silent server.
// A FakeBoard is used from one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace test_support {

class FakeBoard {
public:
    struct Options {
        // SO_RCVBUF before connecting (0: system default). A small value
        // makes the board's window fill quickly.
        int receive_buffer = 0;
        // Local port to connect from (0: any). Set with SO_REUSEADDR, so two
        // boards may use the same local port towards different server ports.
        int local_port = 0;
    };

    FakeBoard() = default;
    ~FakeBoard();  // closes normally when still open
    FakeBoard(FakeBoard&& other) noexcept;
    FakeBoard& operator=(FakeBoard&& other) noexcept;
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Connects to 127.0.0.1:`port`. False when refused or not done within
    // `timeout_ms`. The server does not need to accept for this to succeed.
    bool connect(int port, int timeout_ms = 2000);
    bool connect(int port, const Options& options, int timeout_ms = 2000);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The board's own port, or -1 when not connected.
    int local_port() const;
    // "127.0.0.1:<local port>": how the server names this board.
    std::string address() const;

    // Sends every byte, waiting up to `timeout_ms` for room. False on error
    // or when the time runs out (some bytes may have gone).
    bool send(const std::string& bytes, int timeout_ms = 2000);

    // Waits up to `timeout_ms` for the first byte, then returns everything
    // received so far (no further waiting). Empty when nothing came.
    std::string read_available(int timeout_ms = 1000);
    // Reads until `n` bytes have come (never more) or `timeout_ms` passes;
    // returns what came.
    std::string read_until(size_t n, int timeout_ms = 2000);
    // Reads until the server closes or resets the connection or `timeout_ms`
    // passes; returns the bytes that came before. Check peer_closed().
    std::string read_until_closed(int timeout_ms = 2000);
    // True once a read met the end of the connection (orderly close or reset).
    bool peer_closed() const { return peer_closed_; }

    // Orderly close (FIN; a reset when unread data is waiting, as the system does).
    void close();
    // Abortive close: SO_LINGER with zero time, the server gets a reset.
    void reset();
    // shutdown(SHUT_WR): the server sees the end of data; the board can still read.
    void half_close();

private:
    // One non-blocking read of up to `max` bytes into `out`; false when nothing was read.
    bool read_some(std::string& out, size_t max);
    bool wait_for(short events, int timeout_ms) const;

    int fd_ = -1;
    bool peer_closed_ = false;
};

// Runs the Qt event loop until `done` returns true or `timeout_ms` passes;
// returns done().
bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000);

// Runs the Qt event loop for `ms` milliseconds.
void pump_for(int ms);

// Reads from `board` while running the Qt event loop (so a server in this
// process keeps sending what it has queued), until `n` bytes have come
// (never more) or nothing has come for `idle_ms`; returns what came.
std::string read_pumping(FakeBoard& board, size_t n, int idle_ms = 2000);

// A TCP port on which nothing listens at the moment of the call (the system
// picks it from its ephemeral range).
int free_tcp_port();

// Number of descriptors this process has open (entries of /proc/self/fd).
int open_descriptor_count();

}  // namespace test_support
