// A paste of one long line without a line break (letters only) into each
// text box of the real window the operator can type into, as Ctrl+V does.
//
// BM_PasteLongLine: the GUI thread's time for the paste itself (with the
// box's change handler), for the first paint of the box after it, for the
// events left queued, and for one letter typed after it with its paint;
// each keeps the message loop, and so a board's time request, waiting.
// Also the growth of resident memory and whether the box holds the paste.
//
// BM_TimeReplyDuringPaste: a board asks for the time back to back while the
// paste happens with the message loop running; the longest wait for a
// reply (the server pauses 10 ms per request by design).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "support/fake_board.h"
#include "support/main_window.h"

namespace {

struct Box {
    const char* name;
    platform::EditBox* box;
};
// The box beside "发送", the preview's text box, the character view and the
// port box (one line).
const Box boxes[] = {
    {"send_text", &send_text_edit},
    {"text_input", &text_input_edit},
    {"debug_view", &debug_view_edit},
    {"port", &port_edit},
};

std::string letters(size_t count) {
    std::string text(count, ' ');
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

double ms_of(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void key(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Empties the box, gives it the focus and puts `pasted` on the clipboard.
QWidget* prepare(platform::EditBox& box, const std::string& pasted) {
    // The character view is shown as its button shows it.
    if (&box == &debug_view_edit && !box.visible()) {
        box.set_visible(true);
        box.set_width(600);
        box.set_height(400);
    }
    box.set_content("");
    QApplication::processEvents();
    QWidget* widget = box.widget();
    widget->activateWindow();
    widget->setFocus();
    QApplication::clipboard()->setText(QString::fromLatin1(pasted.data(), static_cast<qsizetype>(pasted.size())));
    QApplication::processEvents();
    return widget;
}

void restore(platform::EditBox& box) {
    box.set_content(&box == &port_edit ? "8080" : "");
    if (&box == &debug_view_edit) box.set_visible(false);
    QApplication::processEvents();
}

// Range 0: the box; range 1: letters pasted.
void BM_PasteLongLine(benchmark::State& state) {
    test_support::start_main_window();
    const Box& target = boxes[state.range(0)];
    platform::EditBox& box = *target.box;
    const std::string pasted = letters(static_cast<size_t>(state.range(1)));
    double paste_ms = 0, paint_ms = 0, events_ms = 0, type_ms = 0, grown_mib = 0;
    bool exact = false;
    size_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QWidget* widget = prepare(box, pasted);
        const size_t before = resident_bytes();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        key(widget, Qt::Key_V, Qt::ControlModifier);
        paste_ms = ms_of(timer);
        timer.start();
        widget->repaint();
        paint_ms = ms_of(timer);
        timer.start();
        QApplication::processEvents();
        events_ms = ms_of(timer);
        grown_mib = static_cast<double>(resident_bytes() - before) / (1 << 20);
        held = box.content().size();
        exact = box.content() == pasted;
        timer.start();
        key(widget, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        widget->repaint();
        type_ms = ms_of(timer);
    }
    state.counters["paste_ms"] = paste_ms;
    state.counters["first_paint_ms"] = paint_ms;
    state.counters["events_ms"] = events_ms;
    state.counters["type_key_ms"] = type_ms;
    state.counters["rss_growth_mib"] = grown_mib;
    state.counters["exact"] = exact ? 1 : 0;
    state.counters["held_bytes"] = static_cast<double>(held);
    state.SetLabel(target.name);
    restore(box);
}
BENCHMARK(BM_PasteLongLine)
    ->ArgNames({"box", "letters"})
    ->ArgsProduct({{0, 1, 2, 3}, {200000, 400000, 1100000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Range 0: the box; 1.1 million letters.
void BM_TimeReplyDuringPaste(benchmark::State& state) {
    test_support::start_main_window();
    const Box& target = boxes[state.range(0)];
    platform::EditBox& box = *target.box;
    const std::string pasted = letters(1100000);
    const int port = test_support::free_tcp_port();
    port_edit.set_content(std::to_string(port));
    if (server_enabled != 1) on_server_toggle_click();
    double longest_ms = 0;
    int replies = 0;
    for (auto _ : state) {
        QWidget* widget = prepare(box, pasted);
        std::atomic<bool> stop{false}, asking{false}, done{false};
        std::vector<double> waits;
        std::thread board([&] {
            test_support::FakeBoard fake;
            if (!fake.connect(port)) return;
            while (!stop) {
                const auto start = std::chrono::steady_clock::now();
                if (!fake.send("GetTime")) break;
                // However long the window is held: a reply that has not
                // come within the read's timeout is waited for further.
                std::string reply;
                for (int tries = 0; reply.size() < 24 && tries < 60; ++tries)
                    reply += fake.read_until(24 - reply.size(), 5000);
                if (reply.size() != 24) break;
                waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                asking = true;
            }
            done = true;
        });
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            while (!asking) QApplication::processEvents();
            QTimer::singleShot(100, [&] { key(widget, Qt::Key_V, Qt::ControlModifier); });
            QTimer::singleShot(1500, [&] { loop.quit(); });
        });
        loop.exec();
        stop = true;
        // The board's last request is answered by the loop.
        test_support::pump_until([&] { return done.load(); }, 10000);
        board.join();
        longest_ms = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        replies = static_cast<int>(waits.size());
    }
    state.counters["longest_reply_ms"] = longest_ms;
    state.counters["replies"] = replies;
    state.SetLabel(target.name);
    restore(box);
    log_edit.set_content("");
}
BENCHMARK(BM_TimeReplyDuringPaste)->ArgName("box")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
