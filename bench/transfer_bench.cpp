// The picture transfer's costs: packing the preview on the worker (with the
// character view hidden and shown, and how long the window waits meanwhile),
// and a whole transfer to a board that answers at once, against the pauses
// the board protocol prescribes (100 ms + 65 x 10 ms = 0.75 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/transfer/transfer.h"
#include "support/fake_board.h"
#include "support/main_window.h"
#include "support/scripted_board.h"

namespace {

using Clock = std::chrono::steady_clock;

void prepare_preview(bool view_shown) {
    test_support::start_main_window();
    text_input_edit.set_content("Board 7\r\nready");
    if (debug_view_edit.visible() != view_shown) on_debug_view_click();
    QApplication::processEvents();
}

// Runs `work` on a worker thread while this (GUI) thread runs the event
// loop; returns the worker's time and records the longest stretch in which
// the event loop did not come round (a 1 ms timer's late ticks).
double run_on_worker(const std::function<void()>& work, double& longest_gap_ms) {
    std::atomic<bool> done{false};
    QElapsedTimer since_tick;
    since_tick.start();
    longest_gap_ms = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest_gap_ms = std::max(longest_gap_ms, since_tick.nsecsElapsed() / 1e6);
        since_tick.restart();
    });
    ticker.start(1);
    const auto start = Clock::now();
    Clock::time_point end;
    std::thread worker([&] {
        work();
        end = Clock::now();
        done = true;
    });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    ticker.stop();
    QApplication::processEvents();  // what the worker posted reaches the widgets
    return std::chrono::duration<double>(end - start).count();
}

void BM_BuildBitmapOnWorker(benchmark::State& state) {
    const bool view_shown = state.range(0) != 0;
    prepare_preview(view_shown);
    double worst_gap = 0;
    for (auto _ : state) {
        double gap = 0;
        state.SetIterationTime(run_on_worker(build_oled_bitmap, gap));
        worst_gap = std::max(worst_gap, gap);
        debug_view_edit.set_content("");
    }
    state.counters["gui_longest_gap_ms"] = worst_gap;
}
BENCHMARK(BM_BuildBitmapOnWorker)->Arg(0)->Arg(1)->ArgNames({"view_shown"})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WholeTransferToAPromptBoard(benchmark::State& state) {
    prepare_preview(false);
    const int port = test_support::free_tcp_port();
    port_edit.set_content(std::to_string(port));
    if (server_enabled != 1) on_server_toggle_click();
    test_support::ScriptedBoard board;
    if (!board.start(port, {test_support::BoardBehaviour::ok(), "hello"})) {
        state.SkipWithError("board did not connect");
        return;
    }
    test_support::pump_until([&] { return client_combo.content() == board.address(); }, 3000);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        on_send_picture_click();
        while (transfer_running()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ratio_to_0.75s"] = total / (0.75 * static_cast<double>(state.iterations()));
    state.counters["messages"] = static_cast<double>(board.message_count()) / static_cast<double>(state.iterations());
    stop_transfer();  // releases the last worker's thread
}
BENCHMARK(BM_WholeTransferToAPromptBoard)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
