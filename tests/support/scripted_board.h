// A board that runs by itself: it connects to the program on loopback,
// optionally speaks first, then answers every complete message it receives
// ("ST\r\n", a "BMP-" frame, anything ending in "\r\n") with a chosen
// behaviour, on a thread of its own. It records every byte, and decodes the
// frames it got back into the 128 x 64 picture the board would show.
//
// Every wait inside polls in short slices with a deadline, so a test never
// hangs on a program that stops talking; the destructor stops the thread
// and closes the connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_board.h"

namespace test_support {

// How the board answers each complete message. A board that answers the
// transfer promptly, as in its resend schedule, is best played by
// ok_after(3): the answer lands after the program's first look at the reply
// and before its next turn 10 ms later; ok() may land before the first look.
struct BoardBehaviour {
    enum class Kind { ok, ok_after, fail, silent, error, ok_every_nth };
    Kind kind = Kind::ok;
    int delay_ms = 0;  // ok_after: the answer goes out this long after the message
    int nth = 1;       // ok_every_nth: "OK" to messages nth, 2 nth, ...; nothing to the others

    static BoardBehaviour ok() { return {Kind::ok, 0, 1}; }
    static BoardBehaviour ok_after(int ms) { return {Kind::ok_after, ms, 1}; }
    static BoardBehaviour fail() { return {Kind::fail, 0, 1}; }
    static BoardBehaviour silent() { return {Kind::silent, 0, 1}; }
    static BoardBehaviour error() { return {Kind::error, 0, 1}; }
    static BoardBehaviour ok_every_nth(int n) { return {Kind::ok_every_nth, 0, n}; }
};

// The picture a board shows: 64 rows of 128 characters, '#' lit, '.' dark.
using BoardPicture = std::vector<std::string>;

// True for exactly "BMP-" + row "01".."64" + 32 digits 0-9A-F + "S\r\n".
bool is_well_formed_frame(const std::string& message);
// The row (1..64) of a well-formed frame, 0 for anything else.
int frame_row(const std::string& message);
// The picture from the last well-formed frame of each row among `messages`;
// rows that never came stay dark. Digit j of row y holds columns 4j-3..4j,
// the leftmost in the bit of value 8.
BoardPicture decode_frames(const std::vector<std::string>& messages);
// An all-dark picture.
BoardPicture dark_picture();

class ScriptedBoard {
public:
    struct Options {
        BoardBehaviour behaviour;
        // Sent right after connecting when not empty, so the program takes
        // this board as its current client.
        std::string hello;
        // The answer texts, sent exactly as given.
        std::string ok_text = "OK";
        std::string fail_text = "FAIL";
        std::string error_text = "ERROR";
    };

    ScriptedBoard() = default;
    ~ScriptedBoard();  // stop()
    ScriptedBoard(const ScriptedBoard&) = delete;
    ScriptedBoard& operator=(const ScriptedBoard&) = delete;

    // Connects to 127.0.0.1:`port`, sends the hello and starts answering.
    // False when the connection is not made within `timeout_ms`.
    bool start(int port, const Options& options, int timeout_ms = 2000);
    // Stops answering and closes the connection; answers still waiting for
    // their delay are dropped. Calling it again does nothing.
    void stop();

    // "127.0.0.1:<local port>", how the program names this board; empty
    // before start().
    std::string address() const;
    // The behaviour for the messages that complete from now on.
    void set_behaviour(const BoardBehaviour& behaviour);
    // Sends `bytes` from the board now (besides its answers).
    bool say(const std::string& bytes);

    // Everything received so far, in order.
    std::string received() const;
    // The complete messages received so far, each with its "\r\n".
    std::vector<std::string> messages() const;
    size_t message_count() const;
    // When each complete message came (the read that completed it), in order.
    std::vector<std::chrono::steady_clock::time_point> arrival_times() const;
    // How often each distinct message came.
    std::map<std::string, int> counts() const;
    int count(const std::string& message) const;
    // One entry per message in order: 0 for "ST\r\n", the row for a
    // well-formed frame, -1 for anything else.
    std::vector<int> sequence() const;
    // The picture the frames received so far make.
    BoardPicture picture() const;
    // True once the program closed the connection.
    bool peer_closed() const;

    // Waits until at least `n` complete messages have come; false when
    // `timeout_ms` passes first.
    bool wait_for_messages(size_t n, int timeout_ms = 5000) const;
    // Waits until no byte has come for `quiet_ms`; false when `timeout_ms`
    // passes first.
    bool wait_for_quiet(int quiet_ms, int timeout_ms = 5000) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point when;
        std::string text;
    };

    void run();
    void answer_latest(Clock::time_point now, std::vector<std::string>& answers);
    bool send_bytes(const std::string& bytes);

    FakeBoard link_;
    std::thread thread_;
    std::mutex send_mutex_;  // the board thread's answers and say()

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Options options_;
    std::string address_;
    bool stopping_ = false;
    bool peer_closed_ = false;
    std::string received_;
    std::string partial_;  // bytes after the last "\r\n"
    std::vector<std::string> messages_;
    std::vector<Clock::time_point> arrivals_;
    Clock::time_point last_byte_ = Clock::now();
    std::vector<Due> due_;  // delayed answers, in order
};

}  // namespace test_support
