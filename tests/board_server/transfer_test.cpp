// The picture transfer end to end through the real window and boards on
// loopback: what a board receives for each way of answering, the abort
// button, a second press, stopping at the program's end, and a transfer
// running while other boards talk and the preview is retyped.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"
#include "board_server/transfer/transfer.h"
#include "support/fake_board.h"
#include "support/main_window.h"
#include "support/scripted_board.h"

using platform::Text;
using test_support::BoardBehaviour;
using test_support::pump_for;
using test_support::pump_until;
using test_support::ScriptedBoard;

namespace {

// Turns long enough for a board's answer to be stored before the next turn
// on a loaded machine, so the resend schedule does not depend on the machine.
constexpr TransferTiming roomy{0, 60, 1000};
// Waits that run out in 20 turns, without sleeping: a silent board's
// transfer in a fraction of a second.
constexpr TransferTiming short_waits{0, 0, 20};

class Transfer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::start_main_window(); }

    void SetUp() override {
        port_ = test_support::free_tcp_port();
        port_edit.set_content(std::to_string(port_));
        ASSERT_EQ(tcp_server.listening_port(), port_);
        if (server_enabled != 1) click(server_toggle_button);
        if (debug_view_edit.visible()) on_debug_view_click();
        debug_view_edit.set_content("");
        text_input_edit.set_content("Board 7\r\nready");
        abort_requested = 0;
        last_board_reply.set("0");
    }

    void TearDown() override {
        stop_transfer();
        set_transfer_timing(TransferTiming{});
    }

    static void click(platform::Button& button) { QTest::mouseClick(button.widget(), Qt::LeftButton); }

    // A board that has spoken, so it is the current client.
    std::unique_ptr<ScriptedBoard> board(BoardBehaviour behaviour) {
        auto b = std::make_unique<ScriptedBoard>();
        EXPECT_TRUE(b->start(port_, {behaviour, "hello"}));
        EXPECT_TRUE(pump_until([&] { return client_combo.content() == b->address(); }, 3000));
        return b;
    }

    // Presses "发送到客户端" and serves the board's replies until the
    // worker has returned.
    static void send_picture(int timeout_ms = 60000) {
        const int32_t previous = sender_thread_handle;
        click(send_picture_button);
        ASSERT_NE(sender_thread_handle, previous) << "a worker started";
        ASSERT_TRUE(pump_until([] { return !transfer_running(); }, timeout_ms));
    }

    // A board with a 1 KB receive buffer that has spoken, so it is the
    // current client, and then reads nothing: `sends` presses of "发送" queue
    // a text of about `bytes` for it. Returns the text.
    std::string board_with_backlog(test_support::FakeBoard& board, size_t bytes, int sends) {
        EXPECT_TRUE(board.connect(port_, test_support::FakeBoard::Options{1024, 0}));
        EXPECT_TRUE(board.send("hello"));
        EXPECT_TRUE(pump_until([&] { return client_combo.content() == board.address(); }, 3000));
        std::string text;
        while (text.size() < bytes) text += std::string(700, 'T') + "\r\n";
        send_text_edit.set_content(text);
        for (int i = 0; i < sends; ++i) click(send_text_button);
        return text;
    }

    // "ST" and every frame as the worker builds them from nibble_buffer.
    static std::vector<std::string> expected_messages() {
        std::vector<std::string> all{"ST\r\n"};
        for (int row = 1; row <= 64; ++row) all.push_back(bitmap_frame_text(row, *nibble_buffer) + "\r\n");
        return all;
    }

    int port_ = 0;
};

}  // namespace

// A board that answers every message with "OK" before the next turn: rows
// 2, 6, ..., 62 go out twice because the resend tick runs on across waits.
TEST_F(Transfer, PromptBoardGetsEveryRowWithThePeriodicDoubles) {
    set_transfer_timing(roomy);
    // The answer comes after the worker's first look, as a board's does.
    auto b = board(BoardBehaviour::ok_after(15));
    on_debug_view_click();  // the character view is written on the way
    send_picture();
    ASSERT_TRUE(b->wait_for_messages(81));
    b->wait_for_quiet(100);

    std::vector<int> expected_sequence{0};
    for (int row = 1; row <= 64; ++row) {
        expected_sequence.push_back(row);
        if (row % 4 == 2) expected_sequence.push_back(row);
    }
    EXPECT_EQ(b->sequence(), expected_sequence);
    const auto messages = expected_messages();
    EXPECT_EQ(b->count(messages[0]), 1);
    for (int row = 1; row <= 64; ++row) EXPECT_EQ(b->count(messages[static_cast<size_t>(row)]), row % 4 == 2 ? 2 : 1) << row;
    for (const auto& message : b->messages()) EXPECT_TRUE(message == "ST\r\n" || test_support::is_well_formed_frame(message));

    // The board shows the preview moved up-left by one pixel, margin dark.
    const test_support::BoardPicture picture = b->picture();
    int lit = 0;
    for (int y = 1; y <= 64; ++y)
        for (int x = 1; x <= 128; ++x) {
            const bool on = picture[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)] == '#';
            lit += on;
            ASSERT_EQ(on, platform::panel_get_pixel(oled_preview_panel, x, y) != 0x00FFFFFF && x <= 125 && y <= 61)
                << x << "," << y;
        }
    EXPECT_GT(lit, 30) << "the typed text reached the board";

    EXPECT_EQ(last_board_reply.get(), "0");
    EXPECT_EQ(abort_requested, 0);
    const Text view = debug_view_edit.content();
    EXPECT_EQ(view.size(), 64u * 130u);
}

// A board that never answers: every wait runs out, with a periodic resend in
// every fourth turn; an "ERROR" is passed over the same way.
TEST_F(Transfer, UnansweredMessagesAreResentEveryFourthTurnAndTheTransferGoesOn) {
    set_transfer_timing(short_waits);
    for (BoardBehaviour behaviour : {BoardBehaviour::silent(), BoardBehaviour::error()}) {
        auto b = board(behaviour);
        send_picture();
        // Once, then in turns 3, 7, 11, 15 and 19 of its wait.
        ASSERT_TRUE(b->wait_for_messages(65 * 6)) << b->message_count() << " " << static_cast<int>(behaviour.kind);
        b->wait_for_quiet(100);
        for (const auto& message : expected_messages()) EXPECT_EQ(b->count(message), 6) << message;
        EXPECT_EQ(b->message_count(), 65u * 6u);
    }
}

TEST_F(Transfer, SilentBoardGetsEachMessage251TimesInFullLengthWaits) {
    set_transfer_timing({0, 0, 1000});
    auto b = board(BoardBehaviour::silent());
    send_picture();
    ASSERT_TRUE(b->wait_for_messages(65 * 251, 10000));
    b->wait_for_quiet(100);
    for (const auto& message : expected_messages()) EXPECT_EQ(b->count(message), 251) << message;
}

// "FAIL" stays in the reply until the board's next text: every turn resends,
// and every fourth turn sends a second copy; no wait ends early.
TEST_F(Transfer, FailingBoardGetsAResendInEveryTurn) {
    set_transfer_timing({0, 5, 20});
    auto b = board(BoardBehaviour::fail());
    send_picture();
    b->wait_for_quiet(200);
    std::vector<int> rows;
    for (int entry : b->sequence())
        if (rows.empty() || rows.back() != entry) rows.push_back(entry);
    std::vector<int> in_order{0};
    for (int row = 1; row <= 64; ++row) in_order.push_back(row);
    EXPECT_EQ(rows, in_order);
    for (const auto& message : expected_messages()) {
        // First send, 5 periodic resends, and one per turn from the turn
        // after the first "FAIL" came (most of the 20).
        EXPECT_GE(b->count(message), 1 + 5 + 10) << message;
        EXPECT_LE(b->count(message), 1 + 5 + 20) << message;
    }
}

TEST_F(Transfer, AbortDuringTheFramesStopsAllSendingWithinOneTurn) {
    set_transfer_timing(roomy);
    auto b = board(BoardBehaviour::ok());
    click(send_picture_button);
    ASSERT_TRUE(pump_until([&] { return b->message_count() >= 10; }, 10000));
    const size_t at_press = b->message_count();
    click(abort_send_button);
    ASSERT_TRUE(pump_until([] { return !transfer_running(); }, 2000));
    b->wait_for_quiet(200);
    // At most what one turn sends: the next frame, or a resend in the turn.
    EXPECT_LE(b->message_count(), at_press + 2);
    EXPECT_LT(b->message_count(), 30u);
    EXPECT_EQ(abort_requested, 0) << "the worker used the request up";
}

// A request made while no transfer runs ends the next one right after "ST".
TEST_F(Transfer, AbortPressedBeforehandLetsOnlyTheStartMessageOut) {
    set_transfer_timing(roomy);
    auto b = board(BoardBehaviour::silent());
    click(abort_send_button);
    EXPECT_EQ(abort_requested, 1);
    send_picture();
    b->wait_for_quiet(200);
    EXPECT_EQ(b->messages(), std::vector<std::string>{"ST\r\n"});
    EXPECT_EQ(abort_requested, 0);
    EXPECT_NE(last_board_reply.get(), "0") << "an aborted wait leaves the reply as it was";
}

// The same request while the board has a backlog: a text typed for it
// while it did not read. The "ST" waits behind the text and still goes out
// once the board reads: the board gets the text, then "ST", and nothing
// more of the transfer.
TEST_F(Transfer, AbortPressedBeforehandLetsTheStartMessageOutBehindABacklog) {
    set_transfer_timing(roomy);
    test_support::FakeBoard slow;
    const std::string text = board_with_backlog(slow, 3000 * 1000, 1);
    click(abort_send_button);
    click(send_picture_button);
    pump_for(300);  // the worker's "ST" waits behind the text

    const std::string expected = text + "\r\n" "ST\r\n";
    const std::string got = test_support::read_pumping(slow, expected.size() + 1, 1000);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the board got " << got.size() << " bytes ending in \""
                                 << got.substr(got.size() - std::min<size_t>(got.size(), 8)) << "\"";
    EXPECT_TRUE(pump_until([] { return !transfer_running(); }, 3000));
    EXPECT_EQ(abort_requested, 0);
}

// A board that stopped reading holds the worker in its first send, behind
// the typed texts queued for it. "中断发送" ends that wait: the transfer ends
// and the next press starts a new one for the board that speaks next. Four
// texts of 1.1 MB outgrow what its socket takes (about 1.6 MB on loopback,
// never more than the system's 4 MB send buffer), so some wait in the queue.
TEST_F(Transfer, AbortEndsASendWaitingBehindABoardThatStoppedReading) {
    set_transfer_timing(roomy);
    test_support::FakeBoard stalled;
    board_with_backlog(stalled, 1100 * 1000, 4);

    click(send_picture_button);
    ASSERT_TRUE(transfer_running());
    pump_for(300);  // the worker is in its send
    click(abort_send_button);
    const bool ended = pump_until([] { return !transfer_running(); }, 3000);
    if (!ended) {
        // The board going frees the worker, so the failure is reported
        // instead of the test hanging.
        stalled.reset();
        pump_until([] { return !transfer_running(); }, 10000);
    }
    ASSERT_TRUE(ended) << "the worker still waits in its send";
    EXPECT_EQ(abort_requested, 0) << "the worker used the request up";

    auto b = board(BoardBehaviour::silent());
    click(send_picture_button);
    ASSERT_TRUE(b->wait_for_messages(1));
    EXPECT_EQ(b->messages().front(), "ST\r\n");
}

TEST_F(Transfer, SecondPressWhileRunningIsRefusedAndStopEndsTheWorker) {
    auto b = board(BoardBehaviour::silent());
    click(send_picture_button);
    const int32_t first = sender_thread_handle;
    ASSERT_TRUE(transfer_running());
    click(send_picture_button);
    EXPECT_EQ(sender_thread_handle, first);
    ASSERT_TRUE(b->wait_for_messages(1));
    // The program's end: the worker stops at its next check and is joined.
    stop_transfer();
    EXPECT_FALSE(transfer_running());
    const size_t after_stop = b->message_count();
    b->wait_for_quiet(100);
    EXPECT_EQ(b->message_count(), after_stop);
    EXPECT_EQ(b->count("ST\r\n"), static_cast<int>(after_stop)) << "only the start message went out";
}

// A transfer beside everything else the GUI thread does: other boards asking
// for the time, the log growing, the preview retyped. Run under the thread
// checker, this shows the worker and the GUI thread share nothing unguarded.
TEST_F(Transfer, RunsWhileOtherBoardsTalkAndThePreviewIsRetyped) {
    set_transfer_timing({0, 5, 1000});
    on_debug_view_click();
    // Every board that speaks becomes the target, so all of them answer.
    std::vector<std::unique_ptr<ScriptedBoard>> boards;
    for (int i = 0; i < 3; ++i) boards.push_back(board(BoardBehaviour::ok()));

    click(send_picture_button);
    for (int i = 0; transfer_running() && i < 3000; ++i) {
        text_input_edit.set_content("frame " + std::to_string(i));
        if (i % 5 == 0) boards[static_cast<size_t>(i / 5) % boards.size()]->say("GetTime");
        pump_for(2);
    }
    ASSERT_TRUE(pump_until([] { return !transfer_running(); }, 30000));
    int frames = 0, time_replies = 0;
    for (auto& b : boards) {
        b->wait_for_quiet(100);
        for (const auto& message : b->messages()) {
            frames += test_support::is_well_formed_frame(message);
            time_replies += message.rfind("Date:", 0) == 0;
        }
    }
    EXPECT_GE(frames, 64);
    EXPECT_GT(time_replies, 0);
    EXPECT_NE(log_edit.content().find("GetTime"), Text::npos);
    EXPECT_EQ(debug_view_edit.content().size(), 64u * 130u);
}
