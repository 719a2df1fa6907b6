// The TCP server component against real boards on loopback: event order and
// addresses, read batches, the ways a board can leave, sending (also from
// other threads), handlers that re-enter the event loop, shutdown, and no
// descriptor left behind. A board that stops reading: tcp_send_queue_test.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_connection.h"
#include "support/fake_board.h"

namespace {

using platform::Server;
using test_support::FakeBoard;
using test_support::free_tcp_port;
using test_support::open_descriptor_count;
using test_support::pump_for;
using test_support::pump_until;

using namespace std::string_literals;

// Checks that address_text writes an IPv4 peer as dotted decimal, a colon and the decimal port,
// and returns an empty name for any other family or for a length too short to hold an IPv4
// address.
TEST(TcpAddressText, DottedDecimalColonDecimalPort) {
    struct Case {
        const char* host;
        int port;
        const char* expected;
    };
    const Case cases[] = {
        {"192.0.2.7", 1025, "192.0.2.7:1025"},
        {"10.0.0.1", 80, "10.0.0.1:80"},
        {"0.0.0.0", 1, "0.0.0.0:1"},
        {"255.255.255.255", 65535, "255.255.255.255:65535"},
        {"127.0.0.1", 8080, "127.0.0.1:8080"},
    };
    for (const auto& c : cases) {
        // sockaddr_storage is large enough for any address family, so it is filled through a
        // sockaddr_in view and handed over in the same form the server gets from the system.
        sockaddr_storage peer{};
        auto& in = reinterpret_cast<sockaddr_in&>(peer);
        in.sin_family = AF_INET;
        // The port is stored in network byte order, so address_text has to convert it back: 1025
        // is stored as the bytes 0x04 0x01 and must print as 1025.
        in.sin_port = htons(static_cast<uint16_t>(c.port));
        // inet_pton returns 1 only for a valid dotted address, so a mistyped row fails here rather
        // than as a wrong expected text.
        ASSERT_EQ(inet_pton(AF_INET, c.host, &in.sin_addr), 1);
        EXPECT_EQ(platform::tcp::address_text(peer, sizeof(sockaddr_in)), c.expected) << c.host;
    }
    // Not IPv4, or a truncated address: no name (the connection is refused).
    sockaddr_storage v6{};
    // Every other byte stays zero; only the family marks this as not IPv4, and that alone must
    // give an empty name.
    v6.ss_family = AF_INET6;
    EXPECT_EQ(platform::tcp::address_text(v6, sizeof(sockaddr_in6)), "");
    sockaddr_storage short_v4{};
    // The family says IPv4, but a length of 4 is shorter than a sockaddr_in, so address_text has
    // to check the length as well as the family.
    short_v4.ss_family = AF_INET;
    EXPECT_EQ(platform::tcp::address_text(short_v4, 4), "");
}

// A server on a free port whose three events are written down as
// "entered <address>", "data <address> <bytes>" and "left <address>".
class TcpServerTest : public ::testing::Test {
protected:
    // The descriptor count is taken before the server exists, so TearDown can tell whether the
    // server and every connection it accepted gave their descriptors back.
    void SetUp() override {
        fds_before_ = open_descriptor_count();
        server_ = std::make_unique<Server>();
        watch(*server_);
        server_->create(free_tcp_port());
        ASSERT_NE(server_->listening_port(), -1);
    }

    // The server is destroyed before counting; counting first would still see its listener and
    // connections. Boards are locals of each test and are already gone by now.
    void TearDown() override {
        server_.reset();
        EXPECT_EQ(open_descriptor_count(), fds_before_) << "descriptors left open";
    }

    // The address and received bytes are read inside each event, because outside an event both are
    // empty. Bytes are appended only when present, so entered and left lines end at the address.
    // The hook runs after the line is pushed, so it sees its own event as events_.back().
    void watch(Server& s) {
        auto record = [this, &s](const char* kind) {
            std::string line = std::string(kind) + " " + platform::server_client_address(s);
            const std::string data = platform::server_received_data(s);
            if (!data.empty()) line += " " + data;
            events_.push_back(line);
            if (hook_) hook_(kind);
        };
        s.on_client_entered([record] { record("entered"); });
        s.on_data_arrived([record] { record("data"); });
        s.on_client_left([record] { record("left"); });
    }

    // Returns -1 when nothing is listening.
    int port() const { return server_->listening_port(); }

    // Events are raised only while the event loop is pumped, so this pumps until n lines are
    // recorded and returns false on timeout.
    bool wait_events(size_t n, int timeout_ms = 5000) {
        return pump_until([&] { return events_.size() >= n; }, timeout_ms);
    }

    // The limit is in seconds: the default of 3000 is the 50 minutes the later tests mention, and
    // 0 means the send is refused unless it can be taken at once.
    bool send(const std::string& address, const std::string& value, int wait_seconds = 3000) {
        return platform::server_send(*server_, address, value, wait_seconds);
    }

    // Sends 1 MiB blocks of 'A' until one is refused: from the GUI thread the
    // board's window, the server's send buffer and the connection's queue
    // fill; from another thread (`worker`) the socket fills and nothing is
    // queued. Returns the number of bytes accepted (GUI thread) or 0.
    size_t fill(const FakeBoard& board, bool worker = false) {
        // Each block is 1 MiB; at most 256 are tried, so a board whose window never fills still
        // ends the loop, and the expectation below then reports it.
        const std::string block(1 << 20, 'A');
        size_t accepted = 0;
        bool refused = false;
        auto run = [&] {
            for (int i = 0; i < 256 && !refused; ++i) {
                // A wait of 0 makes the first send that would have to wait come back refused,
                // which is what ends the loop.
                if (send(board.address(), block, 0))
                    accepted += block.size();
                else
                    refused = true;
            }
        };
        // In the worker case the GUI thread is blocked in join and pumps nothing while the blocks
        // are sent.
        if (worker)
            std::thread(run).join();
        else
            run();
        EXPECT_TRUE(refused) << "the board's window never filled";
        return worker ? 0 : accepted;
    }

    // Everything the board can still read, until nothing comes for `idle_ms`.
    static std::string drain(FakeBoard& board, int idle_ms = 300) {
        // Reading while pumping lets the server keep flushing its queue, so queued bytes reach the
        // board instead of stalling.
        return test_support::read_pumping(board, SIZE_MAX, idle_ms);
    }

    std::unique_ptr<Server> server_;
    std::vector<std::string> events_;
    // Called after each recorded event with its kind; tests use it to act from inside a handler,
    // and leaving it empty does nothing.
    std::function<void(const std::string&)> hook_;
    int fds_before_ = 0;
};

using Trace = std::vector<std::string>;

TEST_F(TcpServerTest, OneBoardEnteredDataLeftWithItsAddress) {
    // Start values that the handlers must overwrite, so a handler that never ran makes the checks
    // fail.
    int count_during_entered = -1;
    bool send_during_left = true;
    int count_during_left = -1;
    hook_ = [&](const std::string& kind) {
        const std::string address = platform::server_client_address(*server_);
        // A count of 1 here shows the connection is in the table before its entered event is
        // raised.
        if (kind == "entered") count_during_entered = server_->connection_count();
        if (kind == "data") {
            // Answering from the handler, as the time reply does.
            EXPECT_TRUE(send(address, "echo:" + platform::server_received_data(*server_) + "\r\n"));
        }
        if (kind == "left") {
            count_during_left = server_->connection_count();
            // Expected to fail: by the left event the connection is out of the table, so its
            // address matches nothing.
            send_during_left = send(address, "too late");
        }
    };

    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    const std::string a = board.address();
    ASSERT_TRUE(wait_events(1));
    ASSERT_TRUE(board.send("hello"));
    ASSERT_TRUE(wait_events(2));
    // 12 bytes: "echo:" (5), "hello" (5) and CRLF (2).
    EXPECT_EQ(board.read_until(12), "echo:hello\r\n");
    board.close();
    ASSERT_TRUE(wait_events(3));
    // A short extra pump lets any duplicate or stray event arrive before the whole trace is
    // compared.
    pump_for(50);

    EXPECT_EQ(events_, (Trace{"entered " + a, "data " + a + " hello", "left " + a}));
    EXPECT_EQ(count_during_entered, 1);  // recorded before the event
    EXPECT_EQ(count_during_left, 0);     // already out of the table
    EXPECT_FALSE(send_during_left);
    // Outside an event: no address, no bytes.
    EXPECT_EQ(platform::server_client_address(*server_), "");
    EXPECT_EQ(platform::server_received_data(*server_), "");
}

// Each data event carries what one read pass took: bytes sent before a read arrive together, bytes
// sent after a read arrive as a new batch, and zero bytes are kept.
TEST_F(TcpServerTest, ReadBatches) {
    struct Case {
        const char* name;
        std::vector<std::string> sends;
        bool event_between;  // let the server read after each send
        std::vector<std::string> batches;
    };
    const std::string big = [] {
        // Byte i is i*7 truncated to a char, so zeros and every byte value occur: i=37 gives 259,
        // stored as 3.
        std::string s(20000, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
        return s;
    }();
    // The s suffix makes these std::string literals with their full length; a plain literal would
    // stop at the first zero byte.
    const Case cases[] = {
        {"zero byte inside", {"OK\0FAIL"s}, false, {"OK\0FAIL"s}},
        {"leading zero byte", {"\0OK"s}, false, {"\0OK"s}},
        {"two sends before the read", {"OK\r\n", "OK\r\n"}, false, {"OK\r\nOK\r\n"}},
        {"O, then K after a read", {"O", "K"}, true, {"O", "K"}},
        {"20000 bytes at once", {big}, false, {big}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> batches;
        hook_ = [&](const std::string& kind) {
            if (kind == "data") batches.push_back(platform::server_received_data(*server_));
        };
        FakeBoard board;
        ASSERT_TRUE(board.connect(port()));
        for (const auto& s : c.sends) {
            const size_t before = batches.size();
            ASSERT_TRUE(board.send(s));
            // Waiting for the batch before the next send makes "O" and "K" come in separate read
            // passes.
            if (c.event_between) {
                ASSERT_TRUE(pump_until([&] { return batches.size() > before; }));
            }
        }
        // Without pumping, nothing is read yet, so the whole of a case is on the server side
        // before its first read pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // all of it on the server's side
        size_t expected_bytes = 0;
        for (const auto& b : c.batches) expected_bytes += b.size();
        // Waits on the byte total rather than the batch count, so a case that wrongly splits its
        // bytes still ends and then fails on the comparison.
        ASSERT_TRUE(pump_until([&] {
            size_t n = 0;
            for (const auto& b : batches) n += b.size();
            return n >= expected_bytes;
        }));
        // Gives any extra or repeated batch time to show up.
        pump_for(30);
        EXPECT_EQ(batches, c.batches);
    }
}

TEST_F(TcpServerTest, EveryWayOfLeavingGivesOneLeftEvent) {
    struct Case {
        const char* name;
        std::function<void(FakeBoard&)> leave;
        const char* data;  // what the data event carries, if one comes
    };
    const Case cases[] = {
        {"orderly close", [](FakeBoard& b) { b.close(); }, nullptr},
        {"reset", [](FakeBoard& b) { b.reset(); }, nullptr},
        {"half-close", [](FakeBoard& b) { b.half_close(); }, nullptr},
        {"close with unread data",
         [this](FakeBoard& b) {
             // The server sends bytes the board never reads; the short sleep lets them reach the
             // board before it closes.
             ASSERT_TRUE(send(b.address(), "never read"));
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             b.close();  // the system answers with a reset
         },
         nullptr},
        {"data then close, read in one pass",
         [](FakeBoard& b) {
             // The data and the close go out back to back, so the server reads both in one pass
             // and must raise data before the single left event.
             ASSERT_TRUE(b.send("bye"));
             b.close();
         },
         "bye"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        hook_ = nullptr;
        FakeBoard board;
        ASSERT_TRUE(board.connect(port()));
        const std::string a = board.address();
        ASSERT_TRUE(wait_events(1));
        c.leave(board);
        Trace expected{"entered " + a};
        if (c.data) expected.push_back("data " + a + " " + c.data);
        expected.push_back("left " + a);
        ASSERT_TRUE(wait_events(expected.size()));
        pump_for(50);
        EXPECT_EQ(events_, expected);
        EXPECT_EQ(server_->connection_count(), 0);
        // Only the half-closed board is still open; reading it to the end shows the server closed
        // its side after raising left.
        if (board.is_open()) {  // half-closed: the server has closed its side
            board.read_until_closed(2000);
            EXPECT_TRUE(board.peer_closed());
        }
    }
}

// An address matches only the exact text: surrounding spaces, a dropped or extra digit, a host
// name instead of dotted decimal and a trailing zero byte are all refused.
TEST_F(TcpServerTest, SendToAnAddressThatMatchesNoConnectionSendsNothing) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();
    const std::string not_matching[] = {
        "",
        "127.0.0.1:1",
        a + " ",
        " " + a,
        a.substr(0, a.size() - 1),
        a + "0",
        "localhost:" + std::to_string(board.local_port()),
        a + '\0',
    };
    for (const auto& address : not_matching) EXPECT_FALSE(send(address, "X")) << address;
    // No X may reach the board from any of the refused sends.
    EXPECT_EQ(board.read_available(100), "");

    // The exact text still works, so the refusals above came from the address and not from the
    // connection.
    EXPECT_TRUE(send(a, "ST\r\n"));
    EXPECT_EQ(board.read_until(4), "ST\r\n");
}

TEST_F(TcpServerTest, SendToABoardThatHasGone) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();
    // The reset is done before any pump, so the server still has the connection in its table.
    board.reset();
    // The server has not noticed yet: the send may or may not be accepted by
    // the system, but it must come back.
    send(a, "ST\r\n", 1);
    send(a, std::string(1 << 20, 'x'), 1);
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(events_.back(), "left " + a);
    // Once left has been raised the address matches no connection.
    EXPECT_FALSE(send(a, "ST\r\n"));
}

TEST_F(TcpServerTest, BoardVanishingDuringALongSendEndsIt) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port(), FakeBoard::Options{4096, 0}));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();
    std::atomic<int> result{-1};
    // 64 MiB is far more than fits in the buffers, so the send is still in progress when the reset
    // comes; it runs on another thread because the GUI thread must keep pumping below.
    std::thread sender([&] { result = send(a, std::string(64 << 20, 'x')) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.reset();
    ASSERT_TRUE(pump_until([&] { return result != -1; }, 20000));
    sender.join();
    // 0 means the interrupted send reported failure.
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(events_.back(), "left " + a);
}

// Another thread's send waits for its turn behind queued bytes, or for room
// in a full socket; when its limit runs out first, nothing of it goes.
TEST_F(TcpServerTest, WaitLimitRunsOutAndNothingIsSent) {
    // Runs once with bytes left in the connection's queue (GUI-thread fill) and once with only the
    // socket full (worker fill).
    for (const bool worker_fill : {false, true}) {
        SCOPED_TRACE(worker_fill ? "socket full" : "behind queued bytes");
        FakeBoard board;
        ASSERT_TRUE(board.connect(port(), FakeBoard::Options{4096, 0}));
        // Waits on the connection count because this test does not check events.
        ASSERT_TRUE(pump_until([&] { return server_->connection_count() == 1; }));
        const size_t accepted = fill(board, worker_fill);
        std::atomic<int> result{-1};
        // A 1 second limit, which the full board cannot meet in either case.
        std::thread sender([&] { result = send(board.address(), "B", 1) ? 1 : 0; });
        EXPECT_TRUE(pump_until([&] { return result != -1; }, 20000));
        sender.join();
        EXPECT_EQ(result, 0);
        const std::string received = drain(board);
        EXPECT_FALSE(received.empty());
        // Only 'A' may arrive: no byte of the timed-out "B" went out.
        EXPECT_EQ(received.find_first_not_of('A'), std::string::npos) << "the timed-out message went out";
        if (!worker_fill) {
            // In the queue case every byte that was accepted must arrive, so giving up on "B"
            // dropped nothing queued ahead of it.
            EXPECT_EQ(received.size(), accepted) << "queued bytes lost";
        }
        // Room again: a send goes out at once.
        EXPECT_TRUE(send(board.address(), "B", 0));
        EXPECT_EQ(board.read_until(1), "B");
        board.close();
        // The board must be gone before the next case, whose count check expects exactly one
        // connection.
        ASSERT_TRUE(pump_until([&] { return server_->connection_count() == 0; }));
    }
}

TEST_F(TcpServerTest, ASendWaitingForRoomEndsWhenTheBoardLeaves) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port(), FakeBoard::Options{4096, 0}));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();
    // Filled from the GUI thread, so bytes sit in the connection's queue and the later send has to
    // wait behind them.
    fill(board);
    std::atomic<int> result{-1};
    std::thread sender([&] { result = send(a, "B", 3000) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.half_close();  // the board says it is done but still holds its socket
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(events_.back(), "left " + a);
    // The wait limit was 50 minutes; coming back at all shows the wait ended.
    EXPECT_TRUE(pump_until([&] { return result != -1; }, 20000));
    board.reset();  // ends a wait that did not end by itself
    sender.join();
    EXPECT_EQ(result, 0);
}

TEST_F(TcpServerTest, ShutdownEndsASendWaitingForRoomAndClosesEverything) {
    FakeBoard board, other;
    ASSERT_TRUE(board.connect(port(), FakeBoard::Options{4096, 0}));
    ASSERT_TRUE(other.connect(port()));
    ASSERT_TRUE(wait_events(2));
    // Filled so the following send has to wait for room.
    fill(board);
    std::atomic<int> result{-1};
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] { result = send(board.address(), "B", 3000) ? 1 : 0; });
    // Gives the sender time to be waiting when shutdown comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Saved now because listening_port reports -1 after shutdown.
    const int listened = port();
    server_->shutdown();
    EXPECT_TRUE(pump_until([&] { return result != -1; }, 20000));
    board.reset();  // ends a wait that did not end by itself
    sender.join();
    // The wait limit was 50 minutes; coming back at all shows the interruption.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result, 0);
    pump_for(50);
    EXPECT_EQ(events_.size(), 2u) << "shutdown raises no event";
    EXPECT_EQ(server_->connection_count(), 0);
    EXPECT_EQ(server_->listening_port(), -1);
    // The other board was never filled; shutdown closes it too, seen as a close from the server's
    // side.
    other.read_until_closed(2000);
    EXPECT_TRUE(other.peer_closed());
    FakeBoard late;
    // Nothing listens on the old port any more.
    EXPECT_FALSE(late.connect(listened, 500));
    // After shutdown a port write records the value and listens nowhere.
    server_->set_port(free_tcp_port());
    EXPECT_EQ(server_->listening_port(), -1);
}

TEST_F(TcpServerTest, ConcurrentSendsToOneBoardNeverInterleave) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();
    // Larger than the socket buffers, so every message takes several hand-overs.
    constexpr size_t kMessage = 8 << 20;
    constexpr int kPerThread = 3;
    std::atomic<int> failures{0};
    auto sender = [&](char letter) {
        const std::string message(kMessage, letter);
        for (int i = 0; i < kPerThread; ++i)
            if (!send(a, message)) ++failures;
    };
    std::thread t1(sender, 'A'), t2(sender, 'B');
    const std::string received = board.read_until(2 * kPerThread * kMessage, 30000);
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(received.size(), 2 * kPerThread * kMessage);
    // Messages are all the same length, so if they were whole, each 8 MiB slice is one letter; any
    // interleaving puts two letters in some slice.
    for (size_t at = 0; at < received.size(); at += kMessage) {
        const std::string one = received.substr(at, kMessage);
        ASSERT_EQ(one.find_first_not_of(one[0]), std::string::npos) << "messages mixed at " << at;
    }
}

// A worker sends to every address ever seen, in turn, while boards connect, stay, reset or close;
// the boards that stay must receive only whole pings.
TEST_F(TcpServerTest, SendsFromAnotherThreadWhileBoardsComeAndGo) {
    std::mutex mutex;
    std::vector<std::string> addresses;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    const std::string ping = "ping\r\n";
    std::thread worker([&] {
        for (size_t i = 0; !stop; ++i) {
            std::string target;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Before the first board the target stays empty, and a send to an empty address
                // matches nothing.
                if (!addresses.empty()) target = addresses[i % addresses.size()];
            }
            if (send(target, ping, 1)) ++sent;
        }
    });
    // Boards with i % 3 == 0 stay: 50 of the 150.
    std::vector<FakeBoard> staying;
    for (int i = 0; i < 150; ++i) {
        FakeBoard b;
        ASSERT_TRUE(b.connect(port()));
        {
            std::lock_guard<std::mutex> lock(mutex);
            addresses.push_back(b.address());
        }
        // A short pump lets the server accept some boards before they leave, so both orders
        // happen.
        pump_for(2);
        if (i % 3 == 0) {
            staying.push_back(std::move(b));
        } else if (i % 3 == 1) {
            b.reset();
        } else {
            b.close();
        }
        pump_for(2);
    }
    // Every reset or closed board has left once the count equals the 50 staying boards.
    ASSERT_TRUE(pump_until([&] { return server_->connection_count() == static_cast<int>(staying.size()); }));
    stop = true;
    worker.join();
    EXPECT_GT(sent, 0);
    for (auto& b : staying) {
        const std::string got = drain(b, 20);
        // "ping\r\n" is 6 bytes, so the length must be a multiple of 6 and each 6-byte slice a
        // whole ping.
        ASSERT_EQ(got.size() % ping.size(), 0u);
        for (size_t at = 0; at < got.size(); at += ping.size()) ASSERT_EQ(got.substr(at, ping.size()), ping);
    }
}

TEST_F(TcpServerTest, AHandlerThatPumpsEventsGetsNoNestedEvent) {
    FakeBoard first, second;
    ASSERT_TRUE(first.connect(port()));
    ASSERT_TRUE(second.connect(port()));
    ASSERT_TRUE(wait_events(2));
    const std::string a = first.address(), b = second.address();
    int depth = 0, deepest = 0;
    bool pumped = false;
    size_t seen_before_pump = 0, seen_after_pump = 0;
    hook_ = [&](const std::string& kind) {
        // depth counts handlers running at once; deepest stays 1 only if no event is raised while
        // a handler is still running.
        deepest = std::max(deepest, ++depth);
        // Only the first data event pumps, so the later events run the handler without nesting.
        if (kind == "data" && !pumped) {
            pumped = true;
            ASSERT_TRUE(first.send("more"));
            ASSERT_TRUE(second.send("other"));
            FakeBoard third;  // connects and leaves while the handler pumps
            ASSERT_TRUE(third.connect(port()));
            third.close();
            seen_before_pump = events_.size();
            pump_for(200);
            seen_after_pump = events_.size();
        }
        --depth;
    };
    ASSERT_TRUE(first.send("one"));
    // 7 events: two entered, "one", "more", "other", and the third board's entered and left.
    ASSERT_TRUE(wait_events(7));
    pump_for(50);
    EXPECT_EQ(deepest, 1);
    // Nothing may be recorded while the handler pumps; those events come after it returns.
    EXPECT_EQ(seen_after_pump, seen_before_pump);
    ASSERT_EQ(events_.size(), 7u);
    EXPECT_EQ(events_[2], "data " + a + " one");
    // What came in while the handler ran, raised afterwards, each whole.
    const Trace later(events_.begin() + 3, events_.end());
    auto has = [&](const std::string& e) { return std::find(later.begin(), later.end(), e) != later.end(); };
    EXPECT_TRUE(has("data " + a + " more"));
    EXPECT_TRUE(has("data " + b + " other"));
}

TEST_F(TcpServerTest, AHandlerMayShutTheServerDown) {
    // The close is read in the same pass as the data, yet the trace below shows that shutdown from
    // the handler raises no left event.
    hook_ = [&](const std::string& kind) {
        if (kind == "data") server_->shutdown();
    };
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    const std::string a = board.address();
    ASSERT_TRUE(board.send("x"));
    board.close();  // data and end in one read pass
    ASSERT_TRUE(wait_events(2));
    pump_for(100);
    EXPECT_EQ(events_, (Trace{"entered " + a, "data " + a + " x"}));
    EXPECT_EQ(server_->connection_count(), 0);
}

TEST_F(TcpServerTest, AHandlerMayMoveThePort) {
    const int next = free_tcp_port();
    hook_ = [&](const std::string& kind) {
        // The check against next makes the handler move the port only once.
        if (kind == "entered" && server_->port() != next) server_->set_port(next);
    };
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    ASSERT_TRUE(wait_events(1));
    // The first board's entered event has already moved the listener.
    EXPECT_EQ(server_->listening_port(), next);
    ASSERT_TRUE(board.send("still here"));
    ASSERT_TRUE(wait_events(2));
    // The board accepted on the old port is still served after the move.
    EXPECT_EQ(events_.back(), "data " + board.address() + " still here");
}

// Out of descriptors, a pending board cannot be accepted; the listener must
// rest rather than wake the GUI thread again and again, and accept the board
// once descriptors are available.
TEST_F(TcpServerTest, OutOfDescriptorsTheListenerRestsThenAccepts) {
    FakeBoard board;
    // Connected before the limit is lowered, so the board is waiting in the queue when the
    // listener can no longer accept it.
    ASSERT_TRUE(board.connect(port()));  // waits in the listener's queue
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number; with the soft limit set to it every lower
    // number is in use, so no new descriptor can be made. If it were 7, 0 to 6 are taken and 7 is
    // beyond the limit.
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);  // every new descriptor fails
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

    // Measures CPU time of this thread only, which is the one running the event loop.
    auto thread_cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto cpu_before = thread_cpu();
    QEventLoop loop;
    // Runs the event loop for a fixed 500 ms instead of pumping until some condition.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const auto cpu = thread_cpu() - cpu_before;
    // The limit is restored before any expectation, so a failing check cannot leave later tests
    // without descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_TRUE(events_.empty());
    // A listener that spins burns the whole half second.
    EXPECT_LT(cpu, std::chrono::milliseconds(250)) << "the GUI thread spun on the listener";
    // With descriptors available again the waiting board is accepted.
    ASSERT_TRUE(wait_events(1));
    EXPECT_EQ(events_[0], "entered " + board.address());
}

TEST_F(TcpServerTest, ThousandBoards) {
    constexpr int kBoards = 1000;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Each board takes two descriptors in this process, its own socket and the server's accepted
    // one, so 2000 plus 100 spare are needed.
    if (limit.rlim_cur < 2 * kBoards + 100) GTEST_SKIP() << "descriptor limit " << limit.rlim_cur;

    std::vector<FakeBoard> boards(kBoards);
    std::vector<std::string> expected;
    for (int i = 0; i < kBoards; ++i) {
        ASSERT_TRUE(boards[i].connect(port())) << i;
        const std::string message = "board " + std::to_string(i);
        ASSERT_TRUE(boards[i].send(message));
        expected.push_back("data " + boards[i].address() + " " + message);
    }
    // Each board gives an entered and a data event: 2000 in all.
    ASSERT_TRUE(wait_events(2 * kBoards, 60000)) << events_.size();
    EXPECT_EQ(server_->connection_count(), kBoards);
    std::vector<std::string> entered, data;
    // rfind with start 0 only tests for the "entered " prefix.
    for (const auto& e : events_) (e.rfind("entered ", 0) == 0 ? entered : data).push_back(e);
    // Sorted because the order of events across boards is not fixed.
    std::sort(data.begin(), data.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(data, expected);
    EXPECT_EQ(entered.size(), static_cast<size_t>(kBoards));

    events_.clear();
    // Destroying the boards makes each leave, expected as one left event per board.
    boards.clear();
    ASSERT_TRUE(wait_events(kBoards, 60000)) << events_.size();
    pump_for(50);
    EXPECT_EQ(events_.size(), static_cast<size_t>(kBoards));
    for (const auto& e : events_) EXPECT_EQ(e.rfind("left ", 0), 0u) << e;
    EXPECT_EQ(server_->connection_count(), 0);
}

}  // namespace

TEST_F(TcpServerTest, ABoardThatNeverStopsSendingCannotHoldTheEventLoop) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(port()));
    ASSERT_TRUE(wait_events(1));
    size_t received = 0, largest = 0, batches = 0;
    // Each data line counts with its "data <address> " prefix and is popped at once, so events_
    // stays small during the flood.
    hook_ = [&](const std::string& kind) {
        if (kind != "data") return;
        const size_t n = events_.back().size();
        received += n;
        largest = std::max(largest, n);
        ++batches;
        events_.pop_back();
    };
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer; its ticks show whether timers still ran while data kept arriving.
    timer.start(5);
    // 32 MiB sent in 256 KiB blocks, which is 128 sends, each allowed up to 10000 to go out.
    constexpr size_t total = 32u << 20;
    std::atomic<bool> sent{false};
    std::thread flood([&] {
        const std::string block(256 << 10, 'F');
        for (size_t n = 0; n < total; n += block.size()) board.send(block, 10000);
        sent = true;
    });
    pump_until([&] { return sent.load() && received >= total; }, 60000);
    flood.join();
    pump_for(100);
    EXPECT_GE(received, total);
    EXPECT_GT(batches, 1u);
    EXPECT_LE(largest, platform::tcp::kMaxBatch + 100);  // + the event's address text
    EXPECT_GT(ticks, 0) << "timers kept running during the flood";
}
