// The scripted board against a tiny server on loopback that plays the
// program's part: it sends "ST" and frames and reads the board's answers.
#include "support/scripted_board.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BoardBehaviour;
using test_support::BoardPicture;
using test_support::ScriptedBoard;
using Clock = std::chrono::steady_clock;

// The program's side: listens on an ephemeral loopback port, takes one board.
class FakeServer {
public:
    FakeServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~FakeServer() {
        close_board();
        ::close(listener_);
    }
    int port() const { return port_; }

    // Accepts the board; its address as the program would name it.
    std::string accept_board(int timeout_ms = 2000) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return "";
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        board_ = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (board_ < 0) return "";
        char host[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
    }
    void send(const std::string& bytes) { ASSERT_EQ(::send(board_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    // Reads until `wanted` bytes have come in all or `timeout_ms` passes.
    std::string read(size_t wanted, int timeout_ms = 2000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got_.size() < wanted) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{board_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::recv(board_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got_.append(buffer, static_cast<size_t>(n));
        }
        return got_;
    }
    void close_board() {
        if (board_ >= 0) ::close(board_);
        board_ = -1;
    }

private:
    int listener_ = -1;
    int board_ = -1;
    int port_ = 0;
    std::string got_;
};

std::string frame(int row, const std::string& digits) {
    return "BMP-" + std::string(row < 10 ? "0" : "") + std::to_string(row) + digits + "S\r\n";
}

// A picture with something different in every row: row y lights column y
// and the columns of group (y mod 32) + 1 that its value picks.
std::string row_digits(int row) {
    std::string digits(32, '0');
    const char* hex = "0123456789ABCDEF";
    digits[(row - 1) / 4] = hex[8 >> ((row - 1) % 4)];
    digits[row % 32] = hex[(row * 7) % 16];
    return digits;
}

TEST(ScriptedBoard, SaysHelloAnswersTheWholePictureAndDecodesIt) {
    FakeServer server;
    ScriptedBoard board;
    ScriptedBoard::Options options;
    options.hello = "hello";
    ASSERT_TRUE(board.start(server.port(), options));
    EXPECT_EQ(server.accept_board(), board.address());
    EXPECT_EQ(server.read(5), "hello");

    // "ST", then the frames of rows 1 to 64, row 2 first with other digits and
    // then again, as a resend would; each waits for its "OK".
    std::vector<std::string> sent{"ST\r\n"};
    for (int row = 1; row <= 64; ++row) {
        if (row == 2) sent.push_back(frame(2, std::string(32, 'F')));
        sent.push_back(frame(row, row_digits(row)));
    }
    std::string expected_answers = "hello";
    for (const auto& message : sent) {
        server.send(message);
        expected_answers += "OK";
        ASSERT_EQ(server.read(expected_answers.size()), expected_answers);
    }

    ASSERT_TRUE(board.wait_for_messages(sent.size()));
    EXPECT_EQ(board.messages(), sent);
    std::string all;
    for (const auto& message : sent) all += message;
    EXPECT_EQ(board.received(), all);
    std::vector<int> order{0, 1, 2};
    for (int row = 2; row <= 64; ++row) order.push_back(row);
    EXPECT_EQ(board.sequence(), order);
    EXPECT_EQ(board.count("ST\r\n"), 1);
    EXPECT_EQ(board.count(frame(2, row_digits(2))), 1);
    const auto counts = board.counts();
    EXPECT_EQ(counts.size(), sent.size());

    // The last frame of each row counts; digit j holds columns 4j-3..4j, the
    // leftmost in the bit of value 8.
    BoardPicture expected = test_support::dark_picture();
    for (int row = 1; row <= 64; ++row) {
        const std::string digits = row_digits(row);
        for (int column = 0; column < 128; ++column) {
            const int value = std::stoi(std::string(1, digits[column / 4]), nullptr, 16);
            if (value & (8 >> (column % 4))) expected[row - 1][column] = '#';
        }
    }
    EXPECT_EQ(board.picture(), expected);
    EXPECT_EQ(board.picture()[0][0], '#');  // row 1's first digit is 8
    EXPECT_FALSE(board.peer_closed());
}

TEST(ScriptedBoard, AnswersAsItsBehaviourSays) {
    struct Case {
        const char* name;
        BoardBehaviour behaviour;
        const char* answers_to_six;  // what six messages bring back
    };
    const Case cases[] = {
        {"ok", BoardBehaviour::ok(), "OKOKOKOKOKOK"},
        {"fail", BoardBehaviour::fail(), "FAILFAILFAILFAILFAILFAIL"},
        {"error", BoardBehaviour::error(), "ERRORERRORERRORERRORERRORERROR"},
        {"silent", BoardBehaviour::silent(), ""},
        {"every 3rd", BoardBehaviour::ok_every_nth(3), "OKOK"},
        {"every 4th", BoardBehaviour::ok_every_nth(4), "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        ScriptedBoard board;
        ScriptedBoard::Options options;
        options.behaviour = c.behaviour;
        ASSERT_TRUE(board.start(server.port(), options));
        ASSERT_FALSE(server.accept_board().empty());
        server.send("ST\r\n");
        for (int row = 1; row <= 4; ++row) server.send(frame(row, std::string(32, '0')));
        server.send("anything\r\n");
        ASSERT_TRUE(board.wait_for_messages(6));
        // A last message answered at once marks the end of the earlier answers.
        board.set_behaviour(BoardBehaviour::ok());
        server.send("end\r\n");
        const std::string expected = std::string(c.answers_to_six) + "OK";
        EXPECT_EQ(server.read(expected.size()), expected);
        EXPECT_EQ(board.sequence(), (std::vector<int>{0, 1, 2, 3, 4, -1, -1}));
    }
}

TEST(ScriptedBoard, AnswersAfterItsDelayAndWithTheTextsGiven) {
    FakeServer server;
    ScriptedBoard board;
    ScriptedBoard::Options options;
    options.behaviour = BoardBehaviour::ok_after(150);
    options.ok_text = "OK\r\n";
    ASSERT_TRUE(board.start(server.port(), options));
    ASSERT_FALSE(server.accept_board().empty());
    const auto sent = Clock::now();
    server.send("ST\r\n");
    server.send(frame(1, std::string(32, 'A')));
    EXPECT_EQ(server.read(8), "OK\r\nOK\r\n");
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(150));
}

TEST(ScriptedBoard, AMessageIsComplete) {
    FakeServer server;
    ScriptedBoard board;
    ASSERT_TRUE(board.start(server.port(), {}));
    ASSERT_FALSE(server.accept_board().empty());
    // A frame in two pieces is one message, answered once; bytes without
    // "\r\n" are no message yet.
    server.send("BMP-01");
    for (int i = 0; i < 200 && board.received().size() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(board.received(), "BMP-01");
    EXPECT_EQ(board.message_count(), 0u);
    server.send(std::string(32, '0') + "S\r\nST\r");
    EXPECT_EQ(server.read(2), "OK");
    ASSERT_TRUE(board.wait_for_messages(1));
    EXPECT_EQ(board.sequence(), std::vector<int>{1});
    server.send("\n");
    ASSERT_TRUE(board.wait_for_messages(2));
    EXPECT_EQ(board.sequence(), (std::vector<int>{1, 0}));
    EXPECT_EQ(server.read(4), "OKOK");
}

TEST(ScriptedBoard, SeesTheProgramCloseAndStopsWithoutHanging) {
    FakeServer server;
    auto board = std::make_unique<ScriptedBoard>();
    ScriptedBoard::Options options;
    options.behaviour = BoardBehaviour::ok_after(60000);  // an answer still waiting at the end
    ASSERT_TRUE(board->start(server.port(), options));
    ASSERT_FALSE(server.accept_board().empty());
    server.send("ST\r\n");
    ASSERT_TRUE(board->wait_for_messages(1));
    EXPECT_FALSE(board->peer_closed());
    board.reset();  // stops with the connection open and an answer due

    ScriptedBoard second;
    ASSERT_TRUE(second.start(server.port(), {}));
    ASSERT_FALSE(server.accept_board().empty());
    server.close_board();
    for (int i = 0; i < 200 && !second.peer_closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(second.peer_closed());
}

TEST(ScriptedBoard, RefusedConnectionIsReported) {
    int port;
    {
        FakeServer gone;
        port = gone.port();
    }
    ScriptedBoard board;
    EXPECT_FALSE(board.start(port, {}, 500));
}

TEST(BoardFrames, WellFormedMeansExactlyTheFrameLayout) {
    const std::string zeros(32, '0');
    struct Case {
        std::string message;
        int row;
    };
    const Case cases[] = {
        {frame(1, zeros), 1},
        {frame(64, std::string(32, 'F')), 64},
        {"BMP-0500400000000000000000000000000000S\r\n", 5},
        {frame(10, "0123456789ABCDEF0123456789ABCDEF"), 10},
        {"BMP-00" + zeros + "S\r\n", 0},          // row 0
        {"BMP-65" + zeros + "S\r\n", 0},          // row 65
        {"BMP-1 " + zeros + "S\r\n", 0},          // row not two digits
        {frame(3, "0123456789abcdef0123456789ABCDEF"), 0},  // lower case
        {frame(3, zeros + "0"), 0},               // 33 digits
        {frame(3, zeros.substr(1)), 0},           // 31 digits
        {"BMP-03" + zeros + "\r\n", 0},           // no "S"
        {"BMP-03" + zeros + "S", 0},              // no line end
        {"BMP-03" + zeros + "S\n", 0},
        {"bmp-03" + zeros + "S\r\n", 0},
        {"ST\r\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(test_support::frame_row(c.message), c.row);
        EXPECT_EQ(test_support::is_well_formed_frame(c.message), c.row != 0);
    }
}

TEST(BoardFrames, DecodedPixelsSitWhereTheDigitsSay) {
    // One lit pixel at column 10, row 5 (1-based); malformed frames are passed over.
    const auto picture = test_support::decode_frames(
        {"ST\r\n", "BMP-0500400000000000000000000000000000S\r\n", "BMP-06" + std::string(32, 'f') + "S\r\n"});
    ASSERT_EQ(picture.size(), 64u);
    for (int y = 0; y < 64; ++y) {
        ASSERT_EQ(picture[y].size(), 128u);
        for (int x = 0; x < 128; ++x) EXPECT_EQ(picture[y][x] == '#', y == 4 && x == 9) << x << "," << y;
    }
    // "1" then "E": columns 4 to 7 lit; the last digit "8": column 125.
    const auto row = test_support::decode_frames({"BMP-011E" + std::string(29, '0') + "8S\r\n"})[0];
    EXPECT_EQ(row, "...####" + std::string(117, '.') + "#...");
}

}  // namespace
