// The character view's appends from a worker thread: 8,256 appends of one
// character each (64 rows of 128 characters plus a line break), with the
// box shown. Figures: the worker's time for all appends, the time until the
// box shows them all, and the longest gap between two ticks of a 1 ms timer
// on the GUI thread meanwhile (how long the window could not respond).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <thread>

#include "board_server/form/controls.h"
#include "support/fake_board.h"
#include "support/main_window.h"

namespace {

void BM_WorkerAppends(benchmark::State& state) {
    test_support::start_main_window();
    debug_view_edit.set_visible(true);
    auto* box = static_cast<QPlainTextEdit*>(debug_view_edit.widget());
    double worker_ms = 0, shown_ms = 0, longest_gap_ms = 0;
    for (auto _ : state) {
        debug_view_edit.set_content("");
        QApplication::processEvents();
        QElapsedTimer clock;
        QElapsedTimer tick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed());
            tick.restart();
        });
        std::atomic<bool> done{false};
        clock.start();
        tick.start();
        ticker.start(1);
        std::thread worker([&] {
            for (int row = 0; row < 64; ++row) {
                for (int i = 0; i < 128; ++i) platform::edit_append_text(debug_view_edit, i % 3 ? "*" : " ");
                platform::edit_append_text(debug_view_edit, "\r\n");
            }
            worker_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            done = true;
        });
        // 64 rows of 128 characters and 64 line breaks.
        test_support::pump_until(
            [&] { return done && box->document()->characterCount() == 64 * 129 + 1; }, 60000);
        shown_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        worker.join();
        ticker.stop();
        longest_gap_ms = static_cast<double>(longest) / 1e6;
    }
    state.counters["worker_ms"] = worker_ms;
    state.counters["shown_ms"] = shown_ms;
    state.counters["longest_gap_ms"] = longest_gap_ms;
    debug_view_edit.set_visible(false);
}
BENCHMARK(BM_WorkerAppends)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
