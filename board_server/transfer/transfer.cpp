// The picture transfer: a worker thread packs the preview and sends "ST" and
// the 64 row frames to the current board, each followed by a wait for its
// "OK", resending on "FAIL" and periodically, moving on when a wait runs out.
#include "board_server/transfer/transfer.h"

#include <atomic>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"
#include "platform/threads.h"

using platform::Text;

namespace {

constexpr int digits_per_frame = 32;
constexpr int frame_count = nibble_count / digits_per_frame;

std::atomic<bool> running{false};
// The end of the program (or a test) asks the worker to stop.
std::atomic<bool> stop_requested{false};

// Read by the worker, set by tests; the protocol's values unless changed.
std::atomic<int> start_pause_ms{TransferTiming{}.start_pause_ms};
std::atomic<int> turn_sleep_ms{TransferTiming{}.turn_sleep_ms};
std::atomic<int> wait_turns{TransferTiming{}.wait_turns};

// Presses of "中断发送" so far; see send_cancelled.
std::atomic<uint64_t> abort_presses{0};

// The worker's own state for one transfer.
struct TransferState {
    Text pending_text;         // the message being built or waited for, without line end
    int32_t frame_number = 1;  // the row whose header stands in pending_text
    int32_t resend_tick = 1;   // carried from one reply wait to the next
    bool past_start = false;   // "ST" has had its reply wait
    uint64_t presses_before_start = 0;  // abort_presses when "ST" first went out
};

// True while a send of the worker must stop waiting for a board that
// stopped reading: at the program's end, or at the operator's request,
// which abort_check uses up later in the same turn. A request made before
// the "ST" went out ends the transfer right after it, at the first check
// of its wait: that request lets the "ST" (and its resends) go out, however
// long the board takes; only a press made while the "ST" is on its way
// ends one of its sends.
bool send_cancelled(const TransferState& t) {
    if (stop_requested.load()) return true;
    if (!t.past_start) return abort_presses.load() != t.presses_before_start;
    return abort_requested.load() != 0;
}

// Every first send and every resend: the target is read afresh each time.
void send_step(const TransferState& t) {
    platform::enter_critical_section(send_lock);
    send_to_board(client_combo.content(), t.pending_text, [&t] { return send_cancelled(t); });
    platform::leave_critical_section(send_lock);
}

// True when the transfer must end now. An operator's request is used up by
// the worker that finds it.
bool abort_check() {
    if (stop_requested.load()) return true;
    int32_t requested = 1;
    return abort_requested.compare_exchange_strong(requested, 0);
}

// Waits for "OK" after the pending message has gone out. False when the
// transfer was aborted during the wait. A board's "ERROR" changes nothing:
// the message is resent periodically and the wait ends as any other.
bool reply_wait(TransferState& t) {
    const int turns = wait_turns.load();
    for (int wait_turn = 1; wait_turn <= turns; ++wait_turn) {
        // One whole text per turn; the GUI thread may replace it meanwhile.
        const Text reply = last_board_reply.get();
        if (contains_ok_reply(reply)) return true;
        if (contains_fail_reply(reply)) send_step(t);
        if (++t.resend_tick > 3) {
            t.resend_tick = 0;
            send_step(t);
        }
        if (abort_check()) return false;
        platform::sleep_ms(turn_sleep_ms.load());
    }
    return true;
}

// Sends the pending message and waits for its reply; the reply is then
// cleared, whether it was "OK" or the wait ran out. False on an abort.
bool send_and_wait(TransferState& t) {
    send_step(t);
    if (!reply_wait(t)) return false;
    last_board_reply.set("0");
    return true;
}

void sender_thread_entry() {
    send_picture_to_board();
    running = false;
}

}  // namespace

void send_picture_to_board() {
    build_oled_bitmap();
    platform::sleep_ms(start_pause_ms.load());
    TransferState t;
    client_combo.set_content(platform::combo_item_text(client_combo, 0));
    t.pending_text = start_message_text();
    t.presses_before_start = abort_presses.load();
    if (!send_and_wait(t)) return;
    t.past_start = true;
    t.pending_text = frame_header_text(t.frame_number);
    for (int digit_index = 1; digit_index <= nibble_count; ++digit_index) {
        t.pending_text += platform::to_hex_text((*nibble_buffer)(digit_index));
        if (digit_index % digits_per_frame == 0) {
            t.pending_text += "S";
            if (!send_and_wait(t)) return;
            if (t.frame_number < frame_count) t.pending_text = frame_header_text(++t.frame_number);
        }
        if (abort_check()) return;
    }
}

// A press while a transfer runs is refused: two workers would share the
// arrays, the replies and the abort request.
void on_send_picture_click() {
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true)) return;
    // The previous worker has returned; release its thread.
    platform::join_thread(sender_thread_handle);
    stop_requested = false;
    if (!platform::start_thread(sender_thread_entry, sender_thread_handle)) running = false;
}

void on_abort_send_click() {
    abort_requested = 1;
    ++abort_presses;
}

void set_transfer_timing(const TransferTiming& timing) {
    start_pause_ms = timing.start_pause_ms;
    turn_sleep_ms = timing.turn_sleep_ms;
    wait_turns = timing.wait_turns;
}

bool transfer_running() { return running.load(); }

void stop_transfer() {
    stop_requested = true;
    platform::join_thread(sender_thread_handle);
}
