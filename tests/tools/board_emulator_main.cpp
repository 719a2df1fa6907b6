// board_emulator: a scripted board for the end-to-end scripts. It connects to
// the program, says hello, answers every message as its mode says, and at the
// end writes what it received and the picture the frames make.
//
//   board_emulator [--port N] [--mode ok|ok_after:MS|fail|silent|error|every:N]
//                  [--hello TEXT] [--until-frames N] [--quiet MS] [--seconds S]
//                  --out BASE
//
// It keeps connecting until the program listens (within the time limit).
// Once connected it prints "connected <address>". It runs until N messages
// have come and then nothing more for --quiet ms (default 1000), or until S
// seconds (default 60) have passed since the start, or until the program
// closes the connection. Then it writes
//   BASE.txt  one line per message: arrival time in microseconds since the epoch, a
//             space, the message with "\r", "\n", "\\" and bytes outside
//             printable ASCII escaped (\r, \n, \\, \xHH);
//   BASE.pbm  the decoded picture as a plain PBM (P1), 128 x 64, 1 = lit;
// and prints the counts: sends, ST, malformed, one line per row, and the
// order of the messages (0 for ST, the row for a frame, -1 otherwise).
// Exit code 0 when it ran, 1 when it could not connect, 2 on bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_board.h"

using test_support::BoardBehaviour;
using test_support::ScriptedBoard;
using SteadyClock = std::chrono::steady_clock;

namespace {

struct Arguments {
    int port = 8080;
    BoardBehaviour behaviour = BoardBehaviour::ok();
    std::string hello;
    size_t until_messages = 0;  // 0: run for the time limit
    int quiet_ms = 1000;
    double seconds = 60;
    std::string out;
};

bool parse_mode(const std::string& mode, BoardBehaviour& behaviour) {
    auto number_after = [&](size_t prefix) { return std::atoi(mode.c_str() + prefix); };
    if (mode == "ok") behaviour = BoardBehaviour::ok();
    else if (mode == "fail") behaviour = BoardBehaviour::fail();
    else if (mode == "silent") behaviour = BoardBehaviour::silent();
    else if (mode == "error") behaviour = BoardBehaviour::error();
    else if (mode.rfind("ok_after:", 0) == 0 && number_after(9) >= 0) behaviour = BoardBehaviour::ok_after(number_after(9));
    else if (mode.rfind("every:", 0) == 0 && number_after(6) > 0) behaviour = BoardBehaviour::ok_every_nth(number_after(6));
    else return false;
    return true;
}

bool parse(int argc, char** argv, Arguments& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--port") a.port = std::atoi(value.c_str());
        else if (name == "--mode") { if (!parse_mode(value, a.behaviour)) return false; }
        else if (name == "--hello") a.hello = value;
        else if (name == "--until-frames") a.until_messages = static_cast<size_t>(std::atol(value.c_str()));
        else if (name == "--quiet") a.quiet_ms = std::atoi(value.c_str());
        else if (name == "--seconds") a.seconds = std::atof(value.c_str());
        else if (name == "--out") a.out = value;
        else return false;
    }
    return !a.out.empty() && a.port > 0;
}

std::string escaped(const std::string& message) {
    std::string out;
    char hex[8];
    for (unsigned char c : message) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

long long epoch_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    if (!parse(argc, argv, a)) {
        std::cerr << "usage: board_emulator [--port N] [--mode ok|ok_after:MS|fail|silent|error|every:N]"
                     " [--hello TEXT] [--until-frames N] [--quiet MS] [--seconds S] --out BASE\n";
        return 2;
    }
    const auto start = SteadyClock::now();
    const auto limit = start + std::chrono::milliseconds(static_cast<long long>(a.seconds * 1000));

    ScriptedBoard board;
    ScriptedBoard::Options options;
    options.behaviour = a.behaviour;
    options.hello = a.hello;
    bool connected = false;
    while (!connected && SteadyClock::now() < limit) {
        connected = board.start(a.port, options, 500);
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!connected) {
        std::cerr << "board_emulator: no connection to port " << a.port << "\n";
        return 1;
    }
    std::cout << "connected " << board.address() << std::endl;

    auto last_change = SteadyClock::now();
    size_t last_count = 0;
    while (SteadyClock::now() < limit && !board.peer_closed()) {
        const size_t count = board.message_count();
        const auto now = SteadyClock::now();
        if (count != last_count) {
            last_count = count;
            last_change = now;
        }
        if (a.until_messages > 0 && last_count >= a.until_messages &&
            now - last_change >= std::chrono::milliseconds(a.quiet_ms))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    board.stop();

    // Arrival times on the wall clock, in microseconds, so that the script
    // can set them beside its own clock readings.
    const auto steady_now = SteadyClock::now();
    const long long epoch_now = epoch_us();
    const auto messages = board.messages();
    const auto arrivals = board.arrival_times();
    std::ofstream text(a.out + ".txt", std::ios::binary);
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto age = std::chrono::duration_cast<std::chrono::microseconds>(steady_now - arrivals[i]).count();
        text << epoch_now - age << ' ' << escaped(messages[i]) << '\n';
    }
    std::ofstream pbm(a.out + ".pbm", std::ios::binary);
    pbm << "P1\n128 64\n";
    for (const auto& row : board.picture()) {
        for (size_t x = 0; x < row.size(); ++x) pbm << (row[x] == '#' ? '1' : '0') << (x + 1 < row.size() ? " " : "");
        pbm << '\n';
    }

    const auto order = board.sequence();
    int starts = 0, malformed = 0;
    std::vector<int> per_row(65, 0);
    for (int entry : order) {
        if (entry == 0) ++starts;
        else if (entry < 0) ++malformed;
        else ++per_row[entry];
    }
    std::cout << "sends: " << order.size() << "\nST: " << starts << "\nmalformed: " << malformed << "\n";
    for (int row = 1; row <= 64; ++row) std::cout << "row " << row << ": " << per_row[row] << "\n";
    std::cout << "order:";
    for (int entry : order) std::cout << ' ' << entry;
    std::cout << "\npartial bytes: " << board.received().size() - [&] {
        size_t n = 0;
        for (const auto& m : messages) n += m.size();
        return n;
    }() << std::endl;
    return 0;
}
