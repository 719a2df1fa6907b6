// Memory the log keeps after "清除": resident memory before anything is
// logged, after 40 MiB (or 100 MiB) are logged as 1 MiB batches of 64-byte
// lines with the box painted after each, and after the clear handler ran.
// Each size runs best in a process of its own
// (--benchmark_filter=MiB:40), so that "before" is fresh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <fstream>

#include "board_server/form/controls.h"
#include "board_server/handlers.h"
#include "platform/clock.h"
#include "support/main_window.h"

namespace {

constexpr size_t mib = 1 << 20;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident * static_cast<size_t>(sysconf(_SC_PAGESIZE))) / 1e6;
}

void paint_log() {
    QApplication::processEvents();
    log_edit.widget()->repaint();
    QApplication::processEvents();
}

void BM_LogClearMemory(benchmark::State& state) {
    test_support::start_main_window();
    paint_log();
    platform::Text batch;
    while (batch.size() + 64 <= mib) batch += std::string(30, 'a') + "\xCA\xB1" + std::string(30, 'b') + "\r\n";
    const platform::Text stamp = platform::to_text(platform::DateTime{2024, 1, 5, 9, 3, 7});
    for (auto _ : state) {
        const double before = resident_mb();
        for (int64_t i = 0; i < state.range(0); ++i) {
            log_edit.extend_content(log_line(batch, stamp));
            paint_log();
        }
        const double logged = resident_mb();
        on_clear_log_click();
        paint_log();
        const double cleared = resident_mb();
        state.counters["rss_before_MB"] = before;
        state.counters["rss_logged_MB"] = logged;
        state.counters["rss_cleared_MB"] = cleared;
        state.counters["kept_MB"] = cleared - before;
    }
}
BENCHMARK(BM_LogClearMemory)->ArgName("MiB")->Arg(40)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
