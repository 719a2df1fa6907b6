// The board link end to end through the real window and real loopback
// sockets: the server switch, board events, the log, the time reply, the
// port box and the manual send.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "platform/clock.h"
#include "platform/controls/text_view.h"
#include "support/fake_board.h"
#include "support/main_window.h"

using platform::ansi;
using platform::Text;
using test_support::FakeBoard;
using test_support::pump_for;
using test_support::pump_until;

namespace {

// The clock is fixed for the whole suite, so every log stamp and every time reply below can be
// compared byte for byte.
const platform::DateTime fixed_time{2024, 1, 5, 9, 3, 7};
const Text stamp = ansi("2024年1月5日9时3分7秒");
// The reply spells the fixed time with zero-padded fields (2024, 1, 5, 9, 3, 7 gives
// 20240105090307), unlike the log stamp above; "Date:" plus 14 digits plus "END\r\n" is 24 bytes,
// the count the tests read.
const std::string time_reply = "Date:20240105090307END\r\n";

class BoardLink : public ::testing::Test {
protected:
    // One main window serves every test, so the switch, port, log and client list carry over from
    // test to test; SetUp brings them back to a known state.
    static void SetUpTestSuite() {
        test_support::start_main_window();
        platform::set_clock_for_testing([] { return fixed_time; });
    }

    // The port moves first and is checked before the switch goes on, and the log is emptied last,
    // because the tests compare the whole log text.
    void SetUp() override {
        // Each test listens on a port of its own, set through the port box.
        port_ = test_support::free_tcp_port();
        port_edit.set_content(std::to_string(port_));
        ASSERT_EQ(tcp_server.listening_port(), port_);
        set_switch(true);
        log_edit.set_content("");
    }

    // The button toggles, so it is clicked only when server_enabled (1 for on) differs from the
    // wanted state.
    static void set_switch(bool on) {
        if ((server_enabled == 1) != on) click(server_toggle_button);
    }

    // A real mouse click, so the widget's own signal path reaches the handler.
    static void click(platform::Button& button) {
        QTest::mouseClick(button.widget(), Qt::LeftButton);
    }

    // A connected board, already the current client when the switch is on.
    FakeBoard connect_board() {
        FakeBoard board;
        EXPECT_TRUE(board.connect(port_));
        // The wait ends when the combo shows this board's address or after 2000 ms.
        pump_until([&] { return client_combo.content() == board.address(); }, 2000);
        return board;
    }

    // Sends one batch and waits until the program has handled it.
    static void speak(FakeBoard& board, const std::string& bytes) {
        // Relies on each handled batch adding a log entry; a batch that adds none makes the wait
        // run its full 2000 ms.
        const size_t log_before = log_edit.content().size();
        ASSERT_TRUE(board.send(bytes));
        pump_until([&] { return log_edit.content().size() > log_before; }, 2000);
    }

    int port_ = 0;
};

}  // namespace

TEST_F(BoardLink, SwitchOnAndOffSetsCaptionLampButtonsAndClearsTheClientList) {
    // Starting from off, the four clicks alternate on, off, on, off, and each state is checked
    // both in the control and in the Qt widget.
    set_switch(false);
    for (bool on : {true, false, true, false}) {
        click(server_toggle_button);
        EXPECT_EQ(server_enabled, on ? 1 : 0);
        EXPECT_EQ(platform::to_utf8(server_toggle_button.caption()), on ? "关闭服务器" : "启动服务器");
        EXPECT_EQ(static_cast<QPushButton*>(server_toggle_button.widget())->text().toStdString(),
                  on ? "关闭服务器" : "启动服务器");
        EXPECT_EQ(server_lamp_label.back_color(), on ? 0x000000FFu : 0x00C0C0C0u);
        for (auto* b : {&disconnect_button, &send_text_button, &send_picture_button}) {
            EXPECT_EQ(b->disabled(), !on);
            EXPECT_EQ(b->widget()->isEnabled(), on);
        }
        if (on) {
            // The board goes out of scope at the end of this block, before the next click switches
            // the server off.
            FakeBoard board = connect_board();
            EXPECT_EQ(client_combo.content(), board.address());
        } else {
            EXPECT_EQ(client_combo.item_count(), 0);
            EXPECT_EQ(client_combo.content(), "");
        }
    }
}

// While off, the connection is still accepted but nothing is listed, logged, stored or answered.
TEST_F(BoardLink, WhileSwitchedOffNothingIsListedLoggedOrAnswered) {
    set_switch(false);
    // Released first so that holds_text can only turn true through this test's message.
    last_board_reply.release();
    FakeBoard board;
    ASSERT_TRUE(board.connect(port_));
    ASSERT_TRUE(board.send("GetTime"));
    pump_for(200);
    EXPECT_EQ(log_edit.content(), "");
    EXPECT_EQ(client_combo.item_count(), 0);
    EXPECT_FALSE(last_board_reply.holds_text());
    EXPECT_EQ(board.read_available(200), "");
    // Switched on, the same message is listed, logged and answered.
    set_switch(true);
    speak(board, "GetTime");
    EXPECT_EQ(client_combo.content(), board.address());
    EXPECT_EQ(board.read_until(time_reply.size()), time_reply);
}

TEST_F(BoardLink, ATimeRequestIsLoggedAndAnsweredExactly) {
    FakeBoard board = connect_board();
    // The word is found regardless of case and anywhere in the batch; the empty read afterwards
    // proves a single reply.
    speak(board, "xxgettimexx");
    EXPECT_EQ(log_edit.content(), "---->xxgettimexx[" + stamp + "]\r\n\r\n");
    EXPECT_EQ(last_board_reply.get(), "xxgettimexx");
    EXPECT_EQ(board.read_until(24), time_reply);
    EXPECT_EQ(board.read_available(100), "");
}

TEST_F(BoardLink, EachBatchIsOneMessageCutAtItsFirstZeroByte) {
    struct Case {
        std::string batch;
        std::string text;
        bool answered;
    };
    // A zero byte cuts the batch ("\0GetTime" leaves an empty text, unanswered). After 0x81, the
    // 'G' is the second byte of a two-byte character, so no match starts there, while a whole
    // two-byte character before the word still allows it. A space inside the word or a batch
    // without it gets no reply.
    const Case cases[] = {
        {"GetTime\r\nGetTime\r\n", "GetTime\r\nGetTime\r\n", true},
        {std::string("GetTime\0abc", 11), "GetTime", true},
        {std::string("\0GetTime", 8), "", false},
        {"OK\r\nGetTime\r\n", "OK\r\nGetTime\r\n", true},
        {"OK", "OK", false},
        {"\x81GetTime", "\x81GetTime", false},
        {ansi("时") + "GetTime", ansi("时") + "GetTime", true},
        {"Get Time", "Get Time", false},
    };
    FakeBoard board = connect_board();
    for (const auto& c : cases) {
        log_edit.set_content("");
        speak(board, c.batch);
        EXPECT_EQ(log_edit.content(), "---->" + c.text + "[" + stamp + "]\r\n\r\n");
        EXPECT_EQ(last_board_reply.get(), c.text);
        // At most one reply per batch, however often the word occurs.
        EXPECT_EQ(board.read_until(2 * time_reply.size(), 300), c.answered ? time_reply : "");
    }
}

TEST_F(BoardLink, TheBoardThatSpokeOrConnectedLastIsTheTarget) {
    FakeBoard first = connect_board();
    FakeBoard second = connect_board();
    EXPECT_EQ(client_combo.content(), second.address());
    // Speaking makes the sender the target and rebuilds the list with it as its only entry; the
    // reply goes only to the sender.
    speak(first, "GetTime");
    EXPECT_EQ(client_combo.content(), first.address());
    EXPECT_EQ(client_combo.item_count(), 1);
    EXPECT_EQ(platform::combo_item_text(client_combo, 0), first.address());
    EXPECT_EQ(first.read_until(24), time_reply);
    speak(second, "gettime");
    EXPECT_EQ(second.read_until(24), time_reply);
    EXPECT_EQ(first.read_available(100), "");
    // A board that leaves changes nothing; sends to it go nowhere, silently.
    const std::string departed = second.address();
    second.close();
    pump_for(100);
    // A closed board stays the target, and the manual send to it reaches no other board.
    EXPECT_EQ(client_combo.content(), departed);
    send_text_edit.set_content("hello");
    click(send_text_button);
    EXPECT_EQ(first.read_available(100), "");
    // What the operator typed is replaced by the next board event.
    client_combo.set_content("typed");
    speak(first, "hi");
    EXPECT_EQ(client_combo.content(), first.address());
}

TEST_F(BoardLink, EveryMessageLeavesTheSenderAsTheOnlyUnselectedEntry) {
    FakeBoard board = connect_board();
    auto* widget = static_cast<QComboBox*>(client_combo.widget());
    // After each message the combo's text shows the sender while nothing is selected (index -1),
    // in both the control and the widget.
    const auto expect_only_the_sender = [&] {
        EXPECT_EQ(client_combo.item_count(), 1);
        EXPECT_EQ(platform::combo_item_text(client_combo, 0), board.address());
        EXPECT_EQ(client_combo.content(), board.address());
        EXPECT_EQ(client_combo.selection(), -1);
        EXPECT_EQ(widget->count(), 1);
        EXPECT_EQ(widget->currentIndex(), -1);
        EXPECT_EQ(widget->currentText().toStdString(), board.address());
    };
    speak(board, "one");
    expect_only_the_sender();
    speak(board, "two");
    expect_only_the_sender();
    // The operator picks the entry from the list: the next message still
    // leaves it unselected, as a rebuilt list is.
    widget->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated; the signal is sent by hand, as a pick from
    // the list would send it.
    emit widget->activated(0);
    EXPECT_EQ(client_combo.selection(), 0);
    speak(board, "three");
    expect_only_the_sender();
    // Another item in the list goes with the next message.
    platform::combo_add_item(client_combo, "127.0.0.1:1");
    speak(board, "four");
    expect_only_the_sender();
}

TEST_F(BoardLink, ManualSendGoesToTheListedBoardInGbk) {
    FakeBoard board = connect_board();
    struct Case {
        Text box;
        std::string wire;
    };
    // The box's bytes go out unchanged, followed by "\r\n"; an empty box still sends the line end.
    const Case cases[] = {
        {"ab\r\ncd", "ab\r\ncd\r\n"},
        {"", "\r\n"},
        {ansi("你好"), "\xC4\xE3\xBA\xC3\r\n"},
    };
    for (const auto& c : cases) {
        send_text_edit.set_content(c.box);
        click(send_text_button);
        EXPECT_EQ(board.read_until(c.wire.size()), c.wire);
        EXPECT_EQ(send_text_edit.content(), c.box);
    }
    // A typed address that matches no board sends nothing.
    client_combo.set_content("127.0.0.1:1");
    click(send_text_button);
    EXPECT_EQ(board.read_available(100), "");
    // "断开" does nothing: the board stays connected.
    client_combo.set_content(board.address());
    // After the disconnect click the board still receives the text left in the box by the last
    // case, six bytes with the line end.
    click(disconnect_button);
    pump_for(50);
    click(send_text_button);
    EXPECT_EQ(board.read_until(6), "\xC4\xE3\xBA\xC3\r\n");
}

TEST_F(BoardLink, ClearingTheLogMakesTheNextEntryTheFirst) {
    FakeBoard board = connect_board();
    speak(board, "one");
    speak(board, "two");
    // Entries are appended in order, each ending in a blank line.
    EXPECT_EQ(log_edit.content(), "---->one[" + stamp + "]\r\n\r\n---->two[" + stamp + "]\r\n\r\n");
    click(clear_log_button);
    EXPECT_EQ(log_edit.content(), "");
    speak(board, "three");
    EXPECT_EQ(log_edit.content(), "---->three[" + stamp + "]\r\n\r\n");
    // The box shows the entry as the lines of the text.
    EXPECT_EQ(static_cast<platform::TextView*>(log_edit.widget())->toPlainText().toStdString(),
              "---->three[2024年1月5日9时3分7秒]\n\n");
}

TEST_F(BoardLink, PortBoxTextMovesTheListener) {
    struct Case {
        Text box;
        int32_t port;
    };
    // The text is read as a number and truncated: "8080.9" gives 8080, leading blanks and trailing
    // junk are ignored, and full-width digits read as ASCII. No number, zero or a negative value
    // gives port 1; 99999 is kept as it is.
    const Case cases[] = {
        {"8080", 8080},       {"8080.9", 8080}, {" 80", 80},  {"80x", 80},       {"abc", 1},
        {"", 1},              {"-5", 1},        {"99999", 99999}, {"3000000000", 1},
        {ansi("８０８１"), 8081}, {"0", 1},
    };
    for (const auto& c : cases) {
        port_edit.set_content(c.box);
        EXPECT_EQ(tcp_server.port(), c.port) << platform::to_utf8(c.box);
    }
    // 3000000000 wraps to 32 bits (3000000000 - 4294967296), a negative value that falls back to
    // port 1.
    EXPECT_EQ(port_from_text("3000000000"), -1294967296);
    port_edit.set_content("99999");
    // The setting 99999 is kept, but nothing can listen there, so the listening port is -1.
    EXPECT_EQ(tcp_server.listening_port(), -1);
}

// "0" falls back to port 1, below 1024: only root may listen there.
TEST_F(BoardLink, PortBoxZeroListensOnPortOne) {
    // Skipped unless running as root.
    if (geteuid() != 0) GTEST_SKIP() << "listening on port 1 needs root";
    port_edit.set_content("0");
    EXPECT_EQ(tcp_server.listening_port(), 1);
}

TEST_F(BoardLink, ConnectedBoardsStayWhenThePortMoves) {
    FakeBoard board = connect_board();
    const int other = test_support::free_tcp_port();
    // Moving the listener leaves open connections in place: the old board is still answered and a
    // newcomer reaches the new port.
    port_edit.set_content(std::to_string(other));
    EXPECT_EQ(tcp_server.listening_port(), other);
    FakeBoard newcomer;
    EXPECT_TRUE(newcomer.connect(other));
    speak(board, "GetTime");
    EXPECT_EQ(board.read_until(24), time_reply);
    // A change that leaves the number equal re-binds nothing.
    port_edit.set_content("0" + std::to_string(other));
    port_edit.set_content(std::to_string(other) + " ");
    EXPECT_EQ(tcp_server.listening_port(), other);
}

TEST_F(BoardLink, TypingIntoThePortBoxMovesTheListenerAtEveryKeystroke) {
    const std::string digits = std::to_string(test_support::free_tcp_port());
    auto* box = static_cast<QLineEdit*>(port_edit.widget());
    // Selecting all first makes the first key replace the old port text.
    box->selectAll();
    for (size_t i = 0; i < digits.size(); ++i) {
        QTest::keyClick(box, digits[i]);
        // Each keystroke changes the content, so the port follows every prefix of the digits as it
        // is typed.
        EXPECT_EQ(tcp_server.port(), std::stoi(digits.substr(0, i + 1)));
    }
    EXPECT_EQ(port_edit.content(), digits);
    EXPECT_EQ(tcp_server.listening_port(), std::stoi(digits));
    // Deleting the whole text listens on port 1; the box keeps what was typed.
    box->selectAll();
    // An empty box reads as no number and falls back to port 1.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(tcp_server.port(), 1);
    EXPECT_EQ(port_edit.content(), "");
}
