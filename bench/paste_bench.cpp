// A paste of a long text into each text box of the real window the
// operator can type into, as Ctrl+V does: one line of letters without a
// space, one line of long words (4,000 letters, single spaces), or ordinary
// words in lines of a few thousand characters.
//
// BM_PasteLongLine: the GUI thread's time for the paste itself (with the
// box's change handler), for the first paint of the box after it, for the
// events left queued, and for one letter typed after it with its paint;
// each keeps the message loop, and so a board's time request, waiting.
// Also the growth of resident memory and whether the box holds the paste.
//
// BM_TimeReplyDuringPaste: a board asks for the time back to back while the
// paste happens with the message loop running, and while a steady typist
// then adds a letter every 0.3 s (keys > 0); the longest wait for a reply
// (the server pauses 10 ms per request by design), and whether the box
// holds the paste and the keys.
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

// `count` bytes of letters: words of `word` letters (0: no space at all)
// separated by single spaces, in lines of about `line` bytes ended by CR LF
// (0: one line).
std::string pasted_text(size_t count, size_t word = 0, size_t line = 0) {
    std::string text(count, ' ');
    size_t in_word = 0, in_line = 0;
    for (size_t i = 0; i < count; ++i) {
        if (line && in_line >= line && in_word == 0 && i + 2 <= count) {
            text[i++] = '\r';
            text[i] = '\n';
            in_line = 0;
            continue;
        }
        ++in_line;
        if (word && in_word == word) {
            in_word = 0;  // the space the string holds already
            continue;
        }
        text[i] = static_cast<char>('a' + i % 26);
        ++in_word;
    }
    return text;
}

// What BM_TimeReplyDuringPaste pastes (range 1).
struct Paste {
    const char* name;
    size_t bytes, word, line;
};
const Paste pastes[] = {
    {"letters_1.1M", 1100000, 0, 0},
    {"words4000_1MiB", 1u << 20, 4000, 0},
    {"words4000_2MiB", 2u << 20, 4000, 0},
    {"letters_2MiB", 2u << 20, 0, 0},
};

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

// Range 0: the box; range 1: bytes pasted; range 2: letters a word (0: no
// space); range 3: bytes a line (0: one line).
void BM_PasteLongLine(benchmark::State& state) {
    test_support::start_main_window();
    const Box& target = boxes[state.range(0)];
    platform::EditBox& box = *target.box;
    const std::string pasted = pasted_text(static_cast<size_t>(state.range(1)), static_cast<size_t>(state.range(2)),
                                           static_cast<size_t>(state.range(3)));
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
    ->ArgNames({"box", "bytes", "word", "line"})
    ->ArgsProduct({{0, 1, 2, 3}, {200000, 400000, 1100000}, {0}, {0}})
    ->ArgsProduct({{0, 1, 2, 3}, {1 << 20, 2 << 20}, {4000}, {0}})
    ->ArgsProduct({{0, 1, 2}, {2 << 20}, {0}, {0}})
    ->ArgsProduct({{0, 1, 2}, {1 << 20}, {7}, {3000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Posts a key press and release to `target`, as the window system hands
// the keys of an operator: a key that comes while the GUI thread is busy
// waits in the queue. Safe from any thread.
void post_key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, k, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, k, modifiers, text));
}

// Range 0: the box; range 1: the text pasted (pastes); range 2: letters
// typed after the paste, one every 0.3 s.
void BM_TimeReplyDuringPaste(benchmark::State& state) {
    test_support::start_main_window();
    const Box& target = boxes[state.range(0)];
    platform::EditBox& box = *target.box;
    const Paste& paste = pastes[state.range(1)];
    const std::string pasted = pasted_text(paste.bytes, paste.word, paste.line);
    const int keys = static_cast<int>(state.range(2));
    const int port = test_support::free_tcp_port();
    port_edit.set_content(std::to_string(port));
    if (server_enabled != 1) on_server_toggle_click();
    double longest_ms = 0;
    int replies = 0;
    bool exact = false;
    for (auto _ : state) {
        QWidget* widget = prepare(box, pasted);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
        std::atomic<bool> stop{false}, asking{false}, done{false}, typed{false};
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
        // The operator: Ctrl+V once the board is asking, then a letter every
        // 0.3 s by the clock, however long the window takes over each.
        std::thread typist([&] {
            while (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
            post_key(focus, Qt::Key_V, Qt::ControlModifier);
            for (int i = 0; i < keys; ++i) {
                due += std::chrono::milliseconds(300);
                std::this_thread::sleep_until(due);
                post_key(focus, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            }
            std::this_thread::sleep_until(due + std::chrono::milliseconds(1400));
            typed = true;
        });
        QEventLoop loop;
        QTimer typing_over;
        QObject::connect(&typing_over, &QTimer::timeout, [&] {
            if (typed) loop.quit();
        });
        typing_over.start(10);
        loop.exec();
        // Keys still queued are handled before the board stops asking.
        QApplication::processEvents();
        stop = true;
        // The board's last request is answered by the loop.
        test_support::pump_until([&] { return done.load(); }, 10000);
        typist.join();
        board.join();
        longest_ms = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        replies = static_cast<int>(waits.size());
        exact = box.content() == pasted + std::string(static_cast<size_t>(keys), 'x');
    }
    state.counters["longest_reply_ms"] = longest_ms;
    state.counters["replies"] = replies;
    state.counters["exact"] = exact ? 1 : 0;
    state.SetLabel(std::string(target.name) + " " + paste.name);
    restore(box);
    log_edit.set_content("");
}
BENCHMARK(BM_TimeReplyDuringPaste)
    ->ArgNames({"box", "text", "keys"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0}})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
