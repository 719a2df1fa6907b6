// Server.port writes: below 1 becomes 1, the value already held changes
// nothing, a port that cannot be bound or lies above 65535 leaves no
// listener, and open connections stay and are served throughout.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_board.h"

namespace {

using platform::Server;
using test_support::FakeBoard;
using test_support::free_tcp_port;
using test_support::open_descriptor_count;
using test_support::pump_for;
using test_support::pump_until;

// A socket listening on a port, standing for another program that holds it.
class PortHolder {
public:
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
    }
    ~PortHolder() { release(); }
    bool ok() const { return ok_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class TcpPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        fds_before_ = open_descriptor_count();
        server_ = std::make_unique<Server>();
        server_->on_client_entered([this] { events_.push_back("entered " + address()); });
        server_->on_data_arrived([this] {
            events_.push_back("data " + address() + " " + platform::server_received_data(*server_));
        });
        server_->on_client_left([this] { events_.push_back("left " + address()); });
        first_ = free_tcp_port();
        server_->create(first_);
        ASSERT_EQ(server_->listening_port(), first_);
        ASSERT_EQ(server_->port(), first_);
    }

    void TearDown() override {
        server_.reset();
        EXPECT_EQ(open_descriptor_count(), fds_before_) << "descriptors left open";
    }

    std::string address() const { return platform::server_client_address(*server_); }

    bool wait_events(size_t n) { return pump_until([&] { return events_.size() >= n; }); }

    // A board can connect to `port` and the server raises its entered event.
    bool accepts_on(int port) {
        FakeBoard probe;
        if (!probe.connect(port, 500)) return false;
        const std::string expected = "entered " + probe.address();
        const bool entered = pump_until([&] { return !events_.empty() && events_.back() == expected; }, 2000);
        probe.close();
        pump_until([&] { return events_.back() == "left " + expected.substr(8); }, 2000);
        return entered;
    }

    static bool refused_on(int port) {
        FakeBoard probe;
        return !probe.connect(port, 500);
    }

    std::unique_ptr<Server> server_;
    std::vector<std::string> events_;
    int first_ = 0;
    int fds_before_ = 0;
};

TEST_F(TcpPortTest, BelowOneIsStoredAsOne) {
    for (const int32_t value : {0, -5, INT32_MIN}) {
        SCOPED_TRACE(value);
        server_->set_port(first_);
        server_->set_port(value);
        EXPECT_EQ(server_->port(), 1);
        // Port 1 may need privileges or be taken: either it is listened on or nothing is.
        const int listening = server_->listening_port();
        EXPECT_TRUE(listening == 1 || listening == -1) << listening;
        EXPECT_TRUE(refused_on(first_));
    }
}

TEST_F(TcpPortTest, WritingTheHeldValueDoesNotListenAnew) {
    // A board waiting in the listener's queue would be dropped if the
    // listener were closed and opened again.
    FakeBoard board;
    ASSERT_TRUE(board.connect(first_));
    ASSERT_TRUE(board.send("hi"));
    server_->set_port(first_);
    server_->set_port(first_);
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(events_, (std::vector<std::string>{"entered " + board.address(), "data " + board.address() + " hi"}));
    EXPECT_EQ(server_->listening_port(), first_);
}

TEST_F(TcpPortTest, PortHeldElsewhereLeavesNoListenerUntilAnotherValue) {
    const int held = free_tcp_port();
    PortHolder holder(held);
    ASSERT_TRUE(holder.ok());
    server_->set_port(held);
    EXPECT_EQ(server_->port(), held);
    EXPECT_EQ(server_->listening_port(), -1);
    EXPECT_TRUE(refused_on(first_));

    // The port is free now, but writing the same value does nothing at all.
    holder.release();
    server_->set_port(held);
    EXPECT_EQ(server_->listening_port(), -1);

    const int next = free_tcp_port();
    server_->set_port(next);
    EXPECT_EQ(server_->listening_port(), next);
    EXPECT_TRUE(accepts_on(next));
}

TEST_F(TcpPortTest, AboveTheLastPortLeavesNoListener) {
    for (const int32_t value : {65536, 99999, 65536 + 8080, INT32_MAX}) {
        SCOPED_TRACE(value);
        server_->set_port(first_);
        ASSERT_EQ(server_->listening_port(), first_);
        server_->set_port(value);
        EXPECT_EQ(server_->port(), value);
        EXPECT_EQ(server_->listening_port(), -1);
        EXPECT_TRUE(refused_on(first_));
    }
    server_->set_port(first_);
    EXPECT_TRUE(accepts_on(first_));
}

TEST_F(TcpPortTest, OpenConnectionsStayAndAreServedAcrossPortChanges) {
    FakeBoard board;
    ASSERT_TRUE(board.connect(first_));
    ASSERT_TRUE(wait_events(1));
    const std::string a = board.address();

    const int second = free_tcp_port();
    server_->set_port(second);
    ASSERT_TRUE(board.send("after move"));
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(events_.back(), "data " + a + " after move");
    EXPECT_TRUE(accepts_on(second));

    server_->set_port(99999);  // no listener now; the board is still served
    ASSERT_EQ(server_->listening_port(), -1);
    const size_t before = events_.size();
    ASSERT_TRUE(board.send("no listener"));
    ASSERT_TRUE(wait_events(before + 1));
    EXPECT_EQ(events_.back(), "data " + a + " no listener");
    EXPECT_TRUE(platform::server_send(*server_, a, "ST\r\n", 3000));
    EXPECT_EQ(board.read_until(4), "ST\r\n");
    EXPECT_EQ(server_->connection_count(), 1);

    board.close();
    ASSERT_TRUE(wait_events(before + 2));
    EXPECT_EQ(events_.back(), "left " + a);
    EXPECT_EQ(server_->connection_count(), 0);
}

// A board may reach the server from the same address and port twice, through
// two listening ports: both connections have the same name, and a send goes
// to the one accepted first.
TEST_F(TcpPortTest, TwoConnectionsWithOneNameSendToTheFirst) {
    const int local = free_tcp_port();
    FakeBoard first, second;
    ASSERT_TRUE(first.connect(first_, FakeBoard::Options{0, local}));
    ASSERT_TRUE(wait_events(1));
    server_->set_port(free_tcp_port());
    ASSERT_TRUE(second.connect(server_->listening_port(), FakeBoard::Options{0, local}));
    ASSERT_TRUE(wait_events(2));
    const std::string a = first.address();
    ASSERT_EQ(a, second.address());
    EXPECT_EQ(events_, (std::vector<std::string>{"entered " + a, "entered " + a}));

    EXPECT_TRUE(platform::server_send(*server_, a, "1", 3000));
    EXPECT_EQ(first.read_until(1), "1");
    EXPECT_EQ(second.read_available(100), "");

    first.close();
    ASSERT_TRUE(wait_events(3));
    EXPECT_TRUE(platform::server_send(*server_, a, "2", 3000));
    EXPECT_EQ(second.read_until(1), "2");
}

}  // namespace
