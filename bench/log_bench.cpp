// Cost of one log entry, with the log holding few or many entries: the
// entry is written into the real log box and the box is laid out and
// painted, as on screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "board_server/form/controls.h"
#include "board_server/handlers.h"
#include "platform/clock.h"
#include "support/main_window.h"

namespace {

const platform::Text entry =
    log_line("GetTime\r\n", platform::to_text(platform::DateTime{2024, 1, 5, 9, 3, 7}));

void BM_LogEntry(benchmark::State& state) {
    test_support::start_main_window();
    log_edit.set_content("");
    for (int64_t i = 0; i < state.range(0); ++i) log_edit.extend_content(entry);
    QApplication::processEvents();
    auto* box = static_cast<QPlainTextEdit*>(log_edit.widget());
    for (auto _ : state) {
        log_edit.extend_content(entry);
        box->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
    state.counters["log_bytes"] = static_cast<double>(log_edit.content().size());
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
}
BENCHMARK(BM_LogEntryWrite)->Arg(10)->Arg(10000)->Arg(100000)->Arg(300000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
