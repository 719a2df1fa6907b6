// Time-reply latency on loopback: from a board's "GetTime" leaving the board
// to the whole 24-byte reply having arrived. The program pauses 10 ms
// before it answers, so that pause is the floor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "board_server/form/controls.h"
#include "board_server/handlers.h"
#include "board_server/globals.h"
#include "support/fake_board.h"
#include "support/main_window.h"

namespace {

void BM_TimeReplyLatency(benchmark::State& state) {
    test_support::start_main_window();
    const int port = test_support::free_tcp_port();
    port_edit.set_content(std::to_string(port));
    if (server_enabled != 1) on_server_toggle_click();
    log_edit.set_content("");

    std::atomic<bool> done{false}, finished{false};
    std::atomic<int64_t> total_ns{0}, count{0};
    // The board runs on its own thread; the GUI thread keeps the event loop going.
    std::thread board_thread([&] {
        test_support::FakeBoard board;
        if (!board.connect(port)) {
            finished = true;
            return;
        }
        while (!done) {
            auto start = std::chrono::steady_clock::now();
            board.send("GetTime");
            std::string reply = board.read_until(24, 2000);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            if (reply.size() == 24) {
                total_ns += ns;
                ++count;
            }
        }
        finished = true;
    });
    for (auto _ : state) {
        const int64_t before = count;
        while (count == before) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    done = true;
    while (!finished) QApplication::processEvents(QEventLoop::AllEvents, 5);
    board_thread.join();
    state.counters["mean_latency_ms"] = count ? total_ns / 1e6 / count : 0.0;
}
BENCHMARK(BM_TimeReplyLatency)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
