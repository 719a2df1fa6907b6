// Cost of one log entry, of the first paint of megabyte lines, and memory
// per logged byte. The entry is written into the real log box and the box
// is painted, as on screen.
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

const platform::Text stamp = platform::to_text(platform::DateTime{2024, 1, 5, 9, 3, 7});
const platform::Text entry = log_line("GetTime\r\n", stamp);
constexpr size_t mib = 1 << 20;

// One read batch of a board that streams text: `line` bytes per line
// (GBK characters and ASCII), at most 1 MiB.
platform::Text batch(size_t line) {
    platform::Text text;
    text.reserve(mib);
    while (text.size() + line + 2 <= mib) {
        platform::Text one;
        while (one.size() + 2 <= line) one += (one.size() % 16 == 0) ? "\xCA\xB1" : "ab";
        text += one + "\r\n";
    }
    if (line >= mib) text.assign(mib, 'x');
    return text;
}

void paint_log() {
    QApplication::processEvents();
    log_edit.widget()->repaint();
    QApplication::processEvents();
}

// The log holds ten 1 MiB batches, either as 1 MiB lines (range 1) or as
// short lines (range 0), with the view at their start; then one short
// entry is added and the box painted.
void BM_LogEntryAfterBatches(benchmark::State& state) {
    test_support::start_main_window();
    log_edit.set_content("");
    const platform::Text big = batch(state.range(0) ? mib : 64);
    for (int i = 0; i < 10; ++i) log_edit.extend_content(log_line(big, stamp));
    paint_log();
    for (auto _ : state) {
        log_edit.extend_content(entry);
        paint_log();
    }
    state.counters["log_bytes"] = static_cast<double>(log_edit.content().size());
    log_edit.set_content("");
    paint_log();
}
BENCHMARK(BM_LogEntryAfterBatches)->ArgName("long_lines")->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

// First paint of a log whose view is full of 1 MiB lines of GBK
// characters and ASCII letters mixed, as a board sending a long text
// without line breaks leaves it: the lines are added, then the box is
// painted for the first time. Only the events and the paint are timed.
void BM_LogFirstPaintOfLongLines(benchmark::State& state) {
    test_support::start_main_window();
    platform::Text one;
    while (one.size() < mib) one += "\xCA\xB1" "ab";
    platform::Text lines;
    for (int i = 0; i < 24; ++i) lines += one + "\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        log_edit.set_content("");
        paint_log();
        log_edit.extend_content(lines);
        state.ResumeTiming();
        // Rendered into a pixmap: the box paints whether or not the window
        // system would repaint it now.
        QApplication::processEvents();
        benchmark::DoNotOptimize(log_edit.widget()->grab());
    }
    log_edit.set_content("");
    paint_log();
}
BENCHMARK(BM_LogFirstPaintOfLongLines)->Iterations(5)->Unit(benchmark::kMillisecond);

// Cost of one entry with few or many entries already logged.
void BM_LogEntry(benchmark::State& state) {
    test_support::start_main_window();
    log_edit.set_content("");
    for (int64_t i = 0; i < state.range(0); ++i) log_edit.extend_content(entry);
    paint_log();
    for (auto _ : state) {
        log_edit.extend_content(entry);
        paint_log();
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
    log_edit.set_content("");
    paint_log();
}
BENCHMARK(BM_LogEntry)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The handler's share alone: the box takes the entry; painting comes later.
void BM_LogEntryWrite(benchmark::State& state) {
    test_support::start_main_window();
    log_edit.set_content("");
    for (int64_t i = 0; i < state.range(0); ++i) log_edit.extend_content(entry);
    QApplication::processEvents();
    for (auto _ : state) log_edit.extend_content(entry);
    state.counters["entries"] = static_cast<double>(state.range(0));
    log_edit.set_content("");
    paint_log();
}
BENCHMARK(BM_LogEntryWrite)->Arg(10)->Arg(10000)->Arg(100000)->Arg(300000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Memory per logged byte: 100 MiB logged as 1 MiB batches of 64-byte lines
// (range 0) or of one 1 MiB line each (range 1), the box painted after each.
void BM_LogMemory(benchmark::State& state) {
    test_support::start_main_window();
    log_edit.set_content("");
    paint_log();
    const platform::Text big = batch(state.range(0) ? mib : 64);
    double per_byte = 0;
    for (auto _ : state) {
        const size_t before = resident_bytes();
        for (int i = 0; i < 100; ++i) {
            log_edit.extend_content(log_line(big, stamp));
            paint_log();
        }
        const size_t logged = log_edit.content().size();
        per_byte = static_cast<double>(resident_bytes() - before) / static_cast<double>(logged);
        state.PauseTiming();
        log_edit.set_content("");
        paint_log();
        state.ResumeTiming();
    }
    state.counters["bytes_per_logged_byte"] = per_byte;
}
BENCHMARK(BM_LogMemory)->ArgName("long_lines")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
