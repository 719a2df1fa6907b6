/*
 * Acts as a board on its own thread: run() reads from a FakeBoard link, splits the bytes into CR
 * LF messages, records each message with its arrival time, and answers it according to the current
 * BoardBehaviour, either at once or at a due time. mutex_ guards the recorded state, the options
 * and the due answers; send_mutex_ keeps the thread's answers, say() and the closing of the link
 * from overlapping. changed_ wakes the waiting methods after each read. The frame helpers turn
 * "BMP-" row messages into a 64 by 128 picture.
 */
#include "support/scripted_board.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace test_support {

namespace {

// Each row is 32 hex digits of 4 bits each, which makes the 128 columns.
constexpr int rows = 64;
constexpr int columns = 128;
constexpr int digits_per_row = 32;
// A frame: "BMP-", two row digits, 32 hex digits, "S\r\n".
constexpr size_t frame_length = 4 + 2 + digits_per_row + 3;
// run() wakes at least this often to see stopping_ and any due answers.
constexpr int poll_slice_ms = 20;

// Only upper-case hex digits count, so a frame with lower-case digits is malformed.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Row numbers start at 1, so 0 serves as "not a frame".
bool is_well_formed_frame(const std::string& message) { return frame_row(message) != 0; }

// For example, "BMP-07" plus 32 hex digits plus "S\r\n" gives 7, while "00" or "65" in the row
// field gives 0.
int frame_row(const std::string& message) {
    if (message.size() != frame_length || message.compare(0, 4, "BMP-") != 0 ||
        message.compare(frame_length - 3, 3, "S\r\n") != 0)
        return 0;
    const char tens = message[4], ones = message[5];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    const int row = (tens - '0') * 10 + (ones - '0');
    if (row < 1 || row > rows) return 0;
    for (int j = 0; j < digits_per_row; ++j)
        if (hex_value(message[6 + j]) < 0) return 0;
    return row;
}

BoardPicture dark_picture() { return BoardPicture(rows, std::string(columns, '.')); }

// Malformed messages are skipped, and a later frame for the same row overwrites an earlier one.
// Bits go most significant first: the digit 'A' (10, binary 1010) draws "#.#.".
BoardPicture decode_frames(const std::vector<std::string>& messages) {
    BoardPicture picture = dark_picture();
    for (const auto& message : messages) {
        const int row = frame_row(message);
        if (row == 0) continue;
        std::string& line = picture[row - 1];
        for (int j = 0; j < digits_per_row; ++j) {
            const int value = hex_value(message[6 + j]);
            for (int bit = 0; bit < 4; ++bit) line[4 * j + bit] = (value & (8 >> bit)) ? '#' : '.';
        }
    }
    return picture;
}

// The thread is joined here, before the members it uses are destroyed.
ScriptedBoard::~ScriptedBoard() { stop(); }

// stop() comes first, so any earlier thread is joined before the state it shares is reset. If
// connect fails, no thread is started.
bool ScriptedBoard::start(int port, const Options& options, int timeout_ms) {
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        options_ = options;
        stopping_ = false;
        peer_closed_ = false;
        received_.clear();
        partial_.clear();
        messages_.clear();
        arrivals_.clear();
        due_.clear();
        last_byte_ = Clock::now();
    }
    if (!link_.connect(port, timeout_ms)) return false;
    // Every answer leaves at once, not held back until the previous one is
    // acknowledged: a prompt board answers a message and its resend in turn.
    const int one = 1;
    ::setsockopt(link_.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        address_ = link_.address();
    }
    // The greeting goes out before the thread starts, so it reaches the server ahead of any
    // answer.
    if (!options.hello.empty() && !send_bytes(options.hello)) {
        link_.close();
        return false;
    }
    // The thread uses this object, so stop() must run before destruction; the destructor calls it.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Clearing due_ means delayed answers that are still pending are never sent. The join comes before
// the link closes because run() polls the link's descriptor, and send_mutex_ keeps a concurrent
// say() off the socket while it closes.
void ScriptedBoard::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        due_.clear();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(send_mutex_);
    link_.close();
}

std::string ScriptedBoard::address() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address_;
}

// The change applies from the next message run() splits off; scheduled answers stay as they are.
void ScriptedBoard::set_behaviour(const BoardBehaviour& behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.behaviour = behaviour;
}

bool ScriptedBoard::say(const std::string& bytes) { return send_bytes(bytes); }

// send_mutex_ is held for the whole send, including up to 2 s waiting for room; once stop() has
// closed the link, this returns false.
bool ScriptedBoard::send_bytes(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    return link_.is_open() && link_.send(bytes, 2000);
}

// Each turn takes the due answers under mutex_, sends them outside it (a send may block), polls no
// longer than the time to the next due answer, drains the socket, then records and answers the
// messages.
void ScriptedBoard::run() {
    const int fd = link_.fd();
    for (;;) {
        int timeout = poll_slice_ms;
        std::vector<std::string> answers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            const auto now = Clock::now();
            // Only the front entry is compared with the clock, so entries leave in the order they
            // were pushed.
            while (!due_.empty() && due_.front().when <= now) {
                answers.push_back(due_.front().text);
                due_.erase(due_.begin());
            }
            if (!due_.empty()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(due_.front().when - now).count();
                // The poll timeout is clamped to 0 to 20 ms so the loop wakes in time for the next
                // due answer.
                timeout = static_cast<int>(std::clamp<long long>(left, 0, poll_slice_ms));
            }
        }
        for (const auto& answer : answers) send_bytes(answer);
        answers.clear();

        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready <= 0) continue;  // time up, or EINTR: look at the clock again

        char buffer[4096];
        std::string bytes;
        bool closed = false;
        // MSG_DONTWAIT drains everything already received in one turn, up to the point the socket
        // would block.
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                bytes.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // An orderly close or an error ends the drain, and the bytes read before it are still
            // recorded below.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto now = Clock::now();
            if (!bytes.empty()) last_byte_ = now;
            received_ += bytes;
            partial_ += bytes;
            size_t end;
            // Each message keeps its CR LF, and all messages from one drain share the same arrival
            // time. answer_latest runs after the push, so messages_.size() includes the message
            // being answered.
            while ((end = partial_.find("\r\n")) != std::string::npos) {
                messages_.push_back(partial_.substr(0, end + 2));
                arrivals_.push_back(now);
                partial_.erase(0, end + 2);
                answer_latest(now, answers);
            }
            if (closed) peer_closed_ = true;
        }
        // Waiters are woken after the lock is released, even when no complete message arrived.
        changed_.notify_all();
        for (const auto& answer : answers) send_bytes(answer);
        // After a close the thread ends, but the link stays open until stop().
        if (closed) return;
    }
}

// Decides the answer to the message just recorded; mutex_ is held.
void ScriptedBoard::answer_latest(Clock::time_point now, std::vector<std::string>& answers) {
    // For ok_every_nth with nth 3, the 3rd, 6th and later multiples get ok_text; an nth of 0 or
    // less never gets an answer. ok_after only schedules the answer in due_.
    const BoardBehaviour& b = options_.behaviour;
    switch (b.kind) {
        case BoardBehaviour::Kind::ok:
            answers.push_back(options_.ok_text);
            break;
        case BoardBehaviour::Kind::ok_after:
            due_.push_back({now + std::chrono::milliseconds(b.delay_ms), options_.ok_text});
            break;
        case BoardBehaviour::Kind::fail:
            answers.push_back(options_.fail_text);
            break;
        case BoardBehaviour::Kind::silent:
            break;
        case BoardBehaviour::Kind::error:
            answers.push_back(options_.error_text);
            break;
        case BoardBehaviour::Kind::ok_every_nth:
            if (b.nth > 0 && messages_.size() % static_cast<size_t>(b.nth) == 0) answers.push_back(options_.ok_text);
            break;
    }
}

// Holds every byte received, including any unfinished message that has no CR LF yet.
std::string ScriptedBoard::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> ScriptedBoard::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

size_t ScriptedBoard::message_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

std::vector<std::chrono::steady_clock::time_point> ScriptedBoard::arrival_times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

// Counts work on a copy of the messages, keyed by the exact text with its CR LF.
std::map<std::string, int> ScriptedBoard::counts() const {
    std::map<std::string, int> result;
    for (const auto& message : messages()) ++result[message];
    return result;
}

int ScriptedBoard::count(const std::string& message) const {
    const auto all = messages();
    return static_cast<int>(std::count(all.begin(), all.end(), message));
}

// "ST\r\n" maps to 0, a frame to its row number, and any other message to -1.
std::vector<int> ScriptedBoard::sequence() const {
    std::vector<int> result;
    for (const auto& message : messages())
        result.push_back(message == "ST\r\n" ? 0 : is_well_formed_frame(message) ? frame_row(message) : -1);
    return result;
}

BoardPicture ScriptedBoard::picture() const { return decode_frames(messages()); }

bool ScriptedBoard::peer_closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_closed_;
}

// Returns at once when n messages have already arrived.
bool ScriptedBoard::wait_for_messages(size_t n, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return messages_.size() >= n; });
}

// Quiet is measured from last_byte_, which start() sets, so a board that received nothing is quiet
// quiet_ms after it started. Each new byte wakes the wait so the quiet end can be worked out
// again.
bool ScriptedBoard::wait_for_quiet(int quiet_ms, int timeout_ms) const {
    const auto quiet = std::chrono::milliseconds(quiet_ms);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        if (now - last_byte_ >= quiet) return true;
        if (now >= deadline) return false;
        changed_.wait_until(lock, std::min(last_byte_ + quiet, deadline));
    }
}

}  // namespace test_support
