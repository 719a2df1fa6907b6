// Time-reply latency on loopback, back to back: a board sends "GetTime" as
// soon as the previous reply has come, and the time from the request
// leaving the board to the whole 24-byte reply having arrived is recorded.
//
// Measured in one run against a reference: a minimal single-threaded server
// with plain POSIX sockets doing the same work (log line, 10 ms pause,
// reply). The program runs its real window and message loop meanwhile; run
// under a display (QT_QPA_PLATFORM=xcb on Xvfb) to include the repaints.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "support/fake_board.h"
#include "support/main_window.h"

namespace {

constexpr int warm_up = 20;
constexpr int rounds = 600;

struct Figures {
    double median_ms = 0, p99_ms = 0, max_ms = 0;
};

Figures figures_of(std::vector<double> ms) {
    Figures f;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median_ms = ms[ms.size() / 2];
    f.p99_ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.max_ms = ms.back();
    return f;
}

// The board side: back-to-back requests, latencies after the warm-up.
std::vector<double> ask_back_to_back(int port) {
    std::vector<double> ms;
    test_support::FakeBoard board;
    if (!board.connect(port)) return ms;
    for (int i = 0; i < warm_up + rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!board.send("GetTime")) break;
        const std::string reply = board.read_until(24, 2000);
        const auto end = std::chrono::steady_clock::now();
        if (reply.size() != 24) break;
        if (i >= warm_up) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return ms;
}

// The reference server: accept one board, then per read batch log the
// line, pause 10 ms when it asks for the time, and reply.
int reference_listener(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void serve_reference(int listener) {
    const int fd = accept(listener, nullptr, nullptr);
    std::string log;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        const platform::Text text(buffer, static_cast<size_t>(n));
        log += log_line(text, platform::to_text(platform::now()));
        if (!contains_time_request(text)) continue;
        const platform::Text reply = time_reply_text(platform::now()) + message_line_end;
        platform::sleep_ms(10);
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    close(fd);
}

Figures measure_reference() {
    int port = 0;
    const int listener = reference_listener(port);
    std::thread server([&] { serve_reference(listener); });
    const Figures f = figures_of(ask_back_to_back(port));
    server.join();
    close(listener);
    return f;
}

// The program: its window shown, its message loop running on this thread
// while the board asks from its own.
Figures measure_program() {
    test_support::start_main_window();
    const int port = test_support::free_tcp_port();
    port_edit.set_content(std::to_string(port));
    if (server_enabled != 1) on_server_toggle_click();
    log_edit.set_content("");
    QApplication::processEvents();
    QEventLoop loop;
    std::vector<double> ms;
    std::thread board([&] {
        ms = ask_back_to_back(port);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    board.join();
    return figures_of(ms);
}

void BM_TimeReplyBackToBack(benchmark::State& state) {
    Figures reference, program;
    for (auto _ : state) {
        reference = measure_reference();
        program = measure_program();
    }
    state.counters["ref_median_ms"] = reference.median_ms;
    state.counters["ref_p99_ms"] = reference.p99_ms;
    state.counters["median_ms"] = program.median_ms;
    state.counters["p99_ms"] = program.p99_ms;
    state.counters["max_ms"] = program.max_ms;
    state.counters["median_ratio"] = reference.median_ms > 0 ? program.median_ms / reference.median_ms : 0;
}
BENCHMARK(BM_TimeReplyBackToBack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
