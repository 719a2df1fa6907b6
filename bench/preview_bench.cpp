// Cost of redrawing the preview for one change of the text box: a few
// short lines, many lines, and one very long line (a paste).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "board_server/form/controls.h"
#include "board_server/handlers.h"
#include "support/main_window.h"

namespace {

void BM_RenderText(benchmark::State& state, const std::string& text) {
    test_support::start_main_window();
    text_input_edit.set_content(text);
    QApplication::processEvents();
    for (auto _ : state) render_text_to_preview();
    state.counters["bytes"] = static_cast<double>(text.size());
}

std::string lines(int count, int length) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(static_cast<size_t>(length), 'A' + i % 26) + "\r\n";
    return out;
}

BENCHMARK_CAPTURE(BM_RenderText, four_short_lines, lines(4, 12))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderText, ten_thousand_lines, lines(10000, 12))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderText, one_line_100k, std::string(100000, 'W'))->Unit(benchmark::kMicrosecond);

}  // namespace
