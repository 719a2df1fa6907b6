// A board that stops reading, against real sockets on loopback: sends on the
// GUI thread never wait for it, what it cannot take waits in a bounded queue
// and arrives whole and in order once it reads, other boards are served
// meanwhile, and sends from other threads keep their place in that order.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_connection.h"
#include "platform/tcp_server.h"
#include "support/fake_board.h"

namespace {

using platform::Server;
using platform::tcp::kSendQueueLimit;
using test_support::FakeBoard;
using test_support::pump_until;
using test_support::read_pumping;

constexpr size_t kBlock = 64 << 10;

// Message i of a run: one block of its own letter.
std::string block(size_t i) { return std::string(kBlock, static_cast<char>('a' + i % 26)); }

// If a send on the GUI thread waited for the board, the test would hang for
// the send's 50 minutes: after a while this reads the board from its own
// thread so the wait ends, and the test fails instead.
class Rescuer {
public:
    explicit Rescuer(int board_fd)
        : thread_([this, board_fd] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
              fired_ = true;
              char buffer[65536];
              while (!done_) {
                  lock.unlock();
                  while (::recv(board_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                  }
                  lock.lock();
                  cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; });
              }
          }) {}
    ~Rescuer() { stop(); }
    // True when the board had to be read to let the GUI thread go.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// A server whose data handler answers every message with "echo:" + message
// from the GUI thread, a board that never reads (1 KB receive buffer) and a
// board that does.
class StalledBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.on_data_arrived([this] {
            const std::string data = platform::server_received_data(server_);
            platform::server_send(server_, platform::server_client_address(server_), "echo:" + data, 3000);
        });
        server_.create(test_support::free_tcp_port());
        ASSERT_TRUE(stalled_.connect(server_.listening_port(), FakeBoard::Options{1024, 0}));
        ASSERT_TRUE(other_.connect(server_.listening_port()));
        ASSERT_TRUE(pump_until([&] { return server_.connection_count() == 2; }));
    }

    bool send(const std::string& value) {
        return platform::server_send(server_, stalled_.address(), value, 3000);
    }

    // GUI-thread sends of blocks until one is refused; returns what was
    // accepted, in order.
    std::string stall() {
        std::string accepted;
        for (size_t i = 0; i < 4 * kSendQueueLimit / kBlock; ++i) {
            if (!send(block(i))) return accepted;
            accepted += block(i);
        }
        ADD_FAILURE() << "the queue never filled";
        return accepted;
    }

    // The other board asks and is answered while the stalled one holds bytes.
    void expect_other_served(const std::string& message) {
        ASSERT_TRUE(other_.send(message));
        EXPECT_EQ(read_pumping(other_, 5 + message.size()), "echo:" + message);
    }

    // The stalled board reads again and gets exactly `expected`; then the
    // queue is empty: the next message goes out at once.
    void expect_stalled_board_reads(const std::string& expected, const char* fault) {
        const std::string received = read_pumping(stalled_, expected.size() + 1, 1000);
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected) << fault;
        EXPECT_TRUE(send("after\r\n"));
        EXPECT_EQ(stalled_.read_until(7), "after\r\n");
    }

    Server server_;
    FakeBoard stalled_, other_;
};

TEST_F(StalledBoardTest, SendsReturnOthersAreServedAndTheQueueArrivesInOrder) {
    Rescuer rescuer(stalled_.fd());
    const std::string accepted = stall();
    // Past the socket's own buffers, something is queued.
    EXPECT_GT(accepted.size(), kBlock);
    expect_other_served("GetTime");
    EXPECT_FALSE(rescuer.stop()) << "a GUI-thread send waited for the board";

    // The board reads again: everything accepted, whole and in order.
    expect_stalled_board_reads(accepted, "queued bytes out of order or lost");
}

// The bound limits the backlog, not one message: a typed text of 1.1 MB goes
// whole to a board with nothing waiting, whether it reads or not; once more
// than the bound waits for a board, every further message to it is refused
// whole, and what was accepted arrives untorn and in order.
TEST_F(StalledBoardTest, TheBoundLimitsTheBacklogNotOneMessage) {
    std::string big;
    while (big.size() < 1100 * 1000) big += std::string(700, 'B') + "\r\n";
    ASSERT_GT(big.size(), kSendQueueLimit);

    // A board that reads.
    EXPECT_TRUE(platform::server_send(server_, other_.address(), big, 3000));
    const std::string got = read_pumping(other_, big.size() + 1, 1000);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big) << "the message arrived torn";

    // A board that never reads: the big text is accepted, then blocks until
    // the backlog passes the bound.
    Rescuer rescuer(stalled_.fd());
    EXPECT_TRUE(send(big));
    const std::string accepted = big + stall();
    for (size_t size : {size_t{3}, kBlock, kSendQueueLimit + 1})
        EXPECT_FALSE(send(std::string(size, '#'))) << size;
    EXPECT_FALSE(rescuer.stop()) << "a GUI-thread send waited for the board";
    expect_other_served("still here");

    const std::string received = read_pumping(stalled_, accepted.size() + 1, 1000);
    EXPECT_EQ(received.find('#'), std::string::npos) << "a refused message went out";
    EXPECT_EQ(received.size(), accepted.size());
    EXPECT_TRUE(received == accepted) << "queued bytes out of order or lost";
}

// A send from another thread (as the picture transfer's) takes its place
// behind what the GUI thread queued; GUI-thread messages sent while it waits
// go after it; nothing interleaves.
TEST_F(StalledBoardTest, AnotherThreadsSendKeepsItsPlaceInTheQueue) {
    std::string expected = stall();
    const std::string worker_message(3 * kBlock, 'W');
    std::atomic<int> result{-1};
    std::thread worker([&] { result = send(worker_message) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it has taken its place
    EXPECT_EQ(result, -1);
    // Room for one more GUI message: the board reads all but the last two
    // blocks sent before the worker's message.
    std::string received = read_pumping(stalled_, expected.size() - 2 * kBlock);
    ASSERT_EQ(received.size(), expected.size() - 2 * kBlock);
    const std::string after(kBlock, 'Z');
    EXPECT_TRUE(send(after));
    expected += worker_message + after;

    received += read_pumping(stalled_, expected.size() - received.size() + 1, 1000);
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "messages out of order or interleaved";
}

// A send from another thread that its caller cancels midway (an operator's
// abort while the board has stopped reading) leaves the rest of its message
// queued: the board gets it whole, and the next message after it.
TEST_F(StalledBoardTest, ASendCancelledMidwayArrivesWhole) {
    const std::string big(8 << 20, 'W');  // more than the socket takes
    std::atomic<bool> cancel{false};
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result = platform::server_send(server_, stalled_.address(), big, 3000, [&] { return cancel.load(); }) ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the socket is full, the send waits
    EXPECT_EQ(result, -1);
    cancel = true;
    if (!pump_until([&] { return result != -1; }, 5000)) {
        ADD_FAILURE() << "the cancelled send went on waiting";
        server_.shutdown();
    }
    worker.join();
    EXPECT_EQ(result, 1);

    expect_stalled_board_reads(big, "the cancelled message arrived torn");
}

// Closing the window ends other threads' sends at once, whether they wait
// for their turn behind queued bytes or for room in a full socket; queued
// bytes are dropped and the boards see the end.
TEST_F(StalledBoardTest, ShutdownEndsWaitingSendsAndDropsTheQueue) {
    stall();
    // The other board's socket fills from a thread: nothing queued there.
    std::thread([&] {
        const std::string big(kSendQueueLimit, 'x');
        for (int i = 0; i < 256; ++i)
            if (!platform::server_send(server_, other_.address(), big, 0)) return;
    }).join();

    std::atomic<int> behind_queue{-1}, behind_full_socket{-1};
    std::thread t1([&] { behind_queue = send("late\r\n") ? 1 : 0; });
    std::thread t2([&] {
        behind_full_socket = platform::server_send(server_, other_.address(), "late\r\n", 3000) ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(behind_queue, -1);
    EXPECT_EQ(behind_full_socket, -1);
    server_.shutdown();
    // The wait limit was 50 minutes; coming back at all shows the interruption.
    t1.join();
    t2.join();
    EXPECT_EQ(behind_queue, 0);
    EXPECT_EQ(behind_full_socket, 0);
    for (FakeBoard* board : {&stalled_, &other_}) {
        const std::string rest = board->read_until_closed(5000);
        EXPECT_TRUE(board->peer_closed());
        EXPECT_EQ(rest.find("late"), std::string::npos);
    }
}

}  // namespace
