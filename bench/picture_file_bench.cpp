// Choosing a picture file through "选择图片", as the operator does: the
// handler runs on the GUI thread with the dialog answered by a driver, then
// the repaint it asks for. Two files: a sparse 1 GiB file of zeros (no
// picture) and a 4000 x 3000 PNG made on the spot.
//
// Figures (counters):
//   reply_ms      the slowest reply to a board that asks for the time
//                 again and again meanwhile, from its "GetTime" to the whole
//                 reply (the program pauses 10 ms before each reply)
//   choose_ms     the handler and the repaint it asks for
//   rss_before    resident memory before the choice (MB)
//   rss_after     right after the repaint
//   rss_2s        two seconds later (the decoded picture of a real picture
//                 stays with the panel)
//   rss_cleared   two seconds after "清空OLED界面" and its repaint
//   file_MB       size of the chosen file
// Run each case in a process of its own for clean figures:
//   picture_file_bench --benchmark_filter=zeros
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "platform/controls/common_dialog.h"
#include "support/fake_board.h"
#include "support/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double rss_mb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Keeps the message loop running for `ms`.
void run_events_for(int ms) {
    const auto start = Clock::now();
    while (ms_since(start) < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void answer_dialogs_with(const QString& path) {
    platform::set_dialog_driver_for_testing([path](platform::CommonDlg&, QDialog& d) {
        auto& files = dynamic_cast<QFileDialog&>(d);
        files.setDirectory(QFileInfo(path).absolutePath());
        files.selectFile(QFileInfo(path).fileName());
        return true;
    });
}

// A 4000 x 3000 picture with gradients and some noise, so the file is of a
// few megabytes rather than a few kilobytes.
QString write_png(const QTemporaryDir& dir) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            line[x] = qRgb((x / 16 + noise) & 0xFF, (y / 12 + noise) & 0xFF, ((x + y) / 28) & 0xFF);
        }
    }
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImageWriter writer(path, "png");
    writer.write(image);
    return path;
}

QString write_sparse_zeros(const QTemporaryDir& dir, qint64 size) {
    const QString path = dir.filePath(QStringLiteral("zeros.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(size);
    return path;
}

// The program with its server on and one board connected that has spoken.
struct Program {
    test_support::FakeBoard board;
    bool ready = false;

    Program() {
        test_support::start_main_window();
        port_edit.set_content(std::to_string(test_support::free_tcp_port()));
        if (server_enabled != 1) on_server_toggle_click();
        ready = board.connect(std::stoi(port_edit.content()));
        run_events_for(100);
    }
};

Program& program_once() {
    static Program program;
    return program;
}

void BM_ChoosePicture(benchmark::State& state, bool zeros) {
    QTemporaryDir dir;
    Program& program = program_once();
    if (!program.ready) {
        state.SkipWithError("no board connection");
        return;
    }
    const QString small = dir.filePath(QStringLiteral("small.png"));
    QImage(8, 8, QImage::Format_RGB32).save(small, "png");
    const QString path = zeros ? write_sparse_zeros(dir, qint64{1} << 30) : write_png(dir);

    // Warm-up: the dialog's first showing and a first small picture.
    answer_dialogs_with(small);
    on_select_picture_click();
    on_clear_preview_click();
    run_events_for(1000);

    double reply_ms = 0, choose_ms = 0, before = 0, after = 0, later = 0, cleared = 0;
    for (auto _ : state) {
        before = rss_mb();
        answer_dialogs_with(path);
        // The board asks for the time over and over while the choice runs;
        // the slowest reply shows how long the GUI thread was away.
        std::atomic<bool> done{false}, asking{false};
        std::thread asker([&] {
            while (!done) {
                const auto start = Clock::now();
                if (!program.board.send("GetTime")) break;
                asking = true;
                const std::string reply = program.board.read_until(24, 60000);
                if (reply.size() != 24) break;
                reply_ms = std::max(reply_ms, ms_since(start));
            }
        });
        while (!asking) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto start = Clock::now();
        on_select_picture_click();
        QApplication::processEvents();  // the repaint it asked for
        choose_ms = ms_since(start);
        after = rss_mb();
        run_events_for(100);  // the last request's reply
        done = true;
        run_events_for(100);
        asker.join();
        run_events_for(2000);
        later = rss_mb();
        on_clear_preview_click();
        QApplication::processEvents();
        run_events_for(2000);
        cleared = rss_mb();
    }
    platform::set_dialog_driver_for_testing({});
    state.counters["reply_ms"] = reply_ms;
    state.counters["choose_ms"] = choose_ms;
    state.counters["rss_before"] = before;
    state.counters["rss_after"] = after;
    state.counters["rss_2s"] = later;
    state.counters["rss_cleared"] = cleared;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

BENCHMARK_CAPTURE(BM_ChoosePicture, zeros_1GiB, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChoosePicture, png_4000x3000, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
