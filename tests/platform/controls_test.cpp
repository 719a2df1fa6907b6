// Guarantees of the controls that the handlers rely on: change events of
// text boxes, selection events of combo boxes, and properties that a worker
// thread reads and writes without waiting for the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "platform/controls/char_glyphs.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/edit_box.h"
#include "platform/controls/plain_edit.h"
#include "platform/controls/qt_convert.h"
#include "platform/controls/text_view.h"
#include "platform/form.h"
#include "support/fake_board.h"

using platform::ControlEntry;
using platform::ControlKind;

namespace {

ControlEntry entry_for(const char* name, ControlKind kind) {
    ControlEntry e;
    e.name = name;
    e.kind = kind;
    e.width = 200;
    e.height = 60;
    e.tab = 1;
    return e;
}

// A multi-line box with both scroll bars that the operator can type into,
// as the character view is.
ControlEntry view_entry() {
    ControlEntry e = entry_for("view", ControlKind::EditBox);
    e.multi_line = true;
    e.scroll_bars = platform::ScrollBars::both;
    return e;
}

struct Host {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Host() {
        window->resize(400, 300);
        window->show();
    }
};

}  // namespace

TEST(EditBoxControl, EveryWriteRaisesOneChangeEvenWhenUnchanged) {
    Host host;
    platform::EditBox box;
    box.build(entry_for("box", ControlKind::EditBox), host.window.get());
    int changes = 0;
    platform::Text seen;
    box.bind(platform::Event::content_changed, [&] {
        ++changes;
        seen = box.content();
    });
    box.set_content("8080");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen, "8080");  // the new text is readable inside the handler
    box.set_content("8080");
    EXPECT_EQ(changes, 2);
    box.extend_content("1");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(box.content(), "80801");
    // Bytes that are not GBK stay as they were written.
    box.set_content("\xFF\xFE\x81");
    EXPECT_EQ(box.content(), "\xFF\xFE\x81");
}

TEST(EditBoxControl, TypingRaisesAChangePerEditAndEnterBreaksLinesWithCrLf) {
    Host host;
    platform::EditBox box;
    auto e = entry_for("box", ControlKind::EditBox);
    e.multi_line = true;
    box.build(e, host.window.get());
    int changes = 0;
    box.bind(platform::Event::content_changed, [&] { ++changes; });
    QTest::keyClicks(box.widget(), "AB");
    QTest::keyClick(box.widget(), Qt::Key_Return);
    QTest::keyClick(box.widget(), Qt::Key_Return);
    QTest::keyClicks(box.widget(), "C");
    EXPECT_EQ(box.content(), "AB\r\n\r\nC");
    EXPECT_EQ(changes, 5);
}

// A paste of a line far longer than a row, into a box that wraps and into
// one that scrolls sideways: the box holds exactly what was pasted, with
// one change. Once that text is gone, a wrapping box breaks ordinary lines
// between words again.
TEST(EditBoxControl, ALongPastedLineIsHeldExactlyAndWordsStillWrapWhole) {
    QString line;
    while (line.size() < 3 * platform::PlainEdit::long_run) line += QStringLiteral("时ab7");
    for (const auto bars : {platform::ScrollBars::vertical, platform::ScrollBars::both}) {
        Host host;
        platform::EditBox box;
        auto e = entry_for("box", ControlKind::EditBox);
        e.multi_line = true;
        e.scroll_bars = bars;
        box.build(e, host.window.get());
        int changes = 0;
        box.bind(platform::Event::content_changed, [&] { ++changes; });
        box.set_content("head ");
        changes = 0;
        QApplication::clipboard()->setText(line);
        box.widget()->setFocus();
        QTest::keyClick(box.widget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box.widget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.content(), "head " + platform::from_qstring(line));
        EXPECT_EQ(changes, 1);

        QTest::keyClick(box.widget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box.widget(), Qt::Key_Delete);
        QTest::keyClicks(box.widget(), QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"));
        auto* plain = static_cast<QPlainTextEdit*>(box.widget());
        const QTextLayout* layout = plain->document()->firstBlock().layout();
        if (bars == platform::ScrollBars::both) {
            EXPECT_EQ(layout->lineCount(), 1);
            continue;
        }
        ASSERT_GT(layout->lineCount(), 1);
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine row = layout->lineAt(i);
            EXPECT_EQ(plain->toPlainText().at(row.textStart() + row.textLength() - 1), QChar(' ')) << i;
        }
    }
}

// A read-only box whose lines run on, as the log.
struct LogBox {
    Host host;
    platform::EditBox box;
    LogBox() {
        auto e = entry_for("log", ControlKind::EditBox);
        e.multi_line = true;
        e.read_only = true;
        e.scroll_bars = platform::ScrollBars::both;
        e.width = 464;
        e.height = 272;
        box.build(e, host.window.get());
        host.window->resize(600, 400);
    }
    platform::TextView* view() { return static_cast<platform::TextView*>(box.widget()); }
    QString clipboard() { return QApplication::clipboard()->text(); }
};

TEST(EditBoxControl, ExtendingALongTextKeepsItWholeAndShowsIt) {
    LogBox log;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string entry = "---->" + std::to_string(i) + "[x]\r\n\r\n";
        log.box.extend_content(entry);
        expected += entry;
    }
    EXPECT_EQ(log.box.content(), expected);
    QString shown = log.view()->toPlainText();
    EXPECT_EQ(shown.count(QChar('\n')), 2000);
    log.box.set_content("");
    EXPECT_TRUE(log.view()->toPlainText().isEmpty());
}

// Entries of megabyte lines, GBK characters among them, odd bytes and bare
// line feeds: the text stays exact, the box shows its lines, all of it can
// be selected and copied, and clearing empties it for the next entry.
TEST(EditBoxControl, HugeLinesStayExactAndCanBeSelectedAndCopied) {
    LogBox log;
    std::string mixed;
    while (mixed.size() < (1u << 20)) mixed += "\xCA\xB1" "ab" "\x81";  // "时", "ab", a lone lead byte
    const std::vector<std::string> messages = {mixed, std::string(1u << 20, 'x'), "a\nb\r\nc", ""};
    std::string expected;
    for (const auto& m : messages) {
        const std::string entry = "---->" + m + "[stamp]\r\n\r\n";
        log.box.extend_content(entry);
        expected += entry;
        test_support::pump_for(5);
        log.view()->repaint();
    }
    EXPECT_EQ(log.box.content(), expected);
    EXPECT_EQ(log.view()->toPlainText(), platform::to_display_lines(expected));

    log.view()->setFocus();
    QTest::keyClick(log.view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(log.clipboard(), platform::to_display_lines(expected));

    // Scrolled sideways into the first line, a drag from the left edge to
    // below the last line copies the rest of the text from some point of
    // that line on.
    log.view()->horizontalScrollBar()->setValue(100000);
    QTest::mousePress(log.view()->viewport(), Qt::LeftButton, {}, QPoint(4, 6));
    QTest::mouseMove(log.view()->viewport(), QPoint(200, 260));
    QTest::mouseRelease(log.view()->viewport(), Qt::LeftButton, {}, QPoint(200, 260));
    QTest::keyClick(log.view(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = log.clipboard();
    const QString all = platform::to_display_lines(expected);
    EXPECT_TRUE(all.endsWith(copied));
    EXPECT_GT(copied.indexOf('\n'), 1000);                    // starts well inside the first line
    EXPECT_LT(copied.indexOf('\n'), all.indexOf('\n') - 1000);

    log.box.set_content("");
    EXPECT_EQ(log.view()->toPlainText(), "");
    log.box.extend_content("---->next[stamp]\r\n\r\n");
    EXPECT_EQ(log.box.content(), "---->next[stamp]\r\n\r\n");
    EXPECT_EQ(log.view()->toPlainText(), "---->next[stamp]\n\n");
}

// Where a line's characters lie and how they look, worked out apart from
// the view: character k of `shown` starts at `x_of(k)`, and `draw` draws
// the characters between two x positions, the line starting at `origin`.
struct ReferenceLine {
    QString shown;
    std::function<qreal(int)> x_of;
    std::function<void(QPainter&, QPointF origin, qreal from, qreal to)> draw;
};

// The line as the box shows it: its sideways range is the reference's
// width; scrolled to each position, the view's pixels equal the
// reference's; and a drag copies exactly the characters the pointer went
// over, as the reference places them.
void expect_drawn_and_hit_as(LogBox& log, const ReferenceLine& ref, const std::vector<int>& scrolls) {
    const int m = platform::TextView::margin;
    const int size = static_cast<int>(ref.shown.size());
    QWidget* viewport = log.view()->viewport();
    QScrollBar* bar = log.view()->horizontalScrollBar();
    EXPECT_EQ(bar->maximum(), static_cast<int>(std::ceil(ref.x_of(size))) + 2 * m - viewport->width());
    const qreal ascent = QFontMetricsF(log.view()->font()).ascent();
    for (int scroll : scrolls) {
        scroll = std::min(scroll, bar->maximum());
        SCOPED_TRACE(scroll);
        bar->setValue(scroll);
        QImage drawn = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(drawn.size(), QImage::Format_RGB32);
        expected.fill(log.view()->palette().color(QPalette::Base));
        {
            QPainter painter(&expected);
            painter.setFont(platform::plain_font(log.view()->font()));
            painter.setPen(log.view()->palette().color(QPalette::Text));
            ref.draw(painter, QPointF(m - scroll, m + ascent), scroll - 100, scroll + drawn.width() + 100);
        }
        EXPECT_TRUE(drawn == expected);

        // Characters about a third and two thirds across the view: press a
        // quarter into the first, release a quarter into the second.
        const auto char_at = [&](qreal x) {  // the last character starting before x
            int low = 0, high = size;
            while (high - low > 1) (ref.x_of((low + high) / 2) < x ? low : high) = (low + high) / 2;
            return low;
        };
        const int k1 = char_at(scroll + 150), k2 = char_at(scroll + 300);
        const auto point = [&](int k) {
            return QPoint(static_cast<int>(std::lround(ref.x_of(k) + (ref.x_of(k + 1) - ref.x_of(k)) / 4)) - scroll + m, 6);
        };
        log.view()->setFocus();
        QTest::mousePress(viewport, Qt::LeftButton, {}, point(k1));
        QTest::mouseMove(viewport, point(k2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point(k2));
        QTest::keyClick(log.view(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(log.clipboard(), ref.shown.mid(k1, k2 - k1));
        log.view()->clearFocus();
    }
}

void show_line(LogBox& log, const std::string& line) {
    log.box.set_content(line + "\r\n");
    test_support::pump_for(5);
    log.view()->repaint();
}

// A line of many pieces, GBK characters, letters and tabs mixed, scrolled
// sideways: the view draws it exactly as the whole line drawn at once, and
// a drag copies exactly the characters the pointer went over, as the whole
// line's own layout places them.
TEST(EditBoxControl, LongLineIsDrawnAndHitWhereItsWholeLayoutPutsIt) {
    LogBox log;
    std::string line = "---->";
    // "时ab<tab>Wi中.,", and a lead byte whose trail is missing before "1", as
    // a board sending UTF-8 gives: it shows as U+FFFD.
    while (line.size() < 6000) line += "\xCA\xB1" "ab\tWi" "\xD6\xD0" ".," "\xA0" "1";
    show_line(log, line);
    const QFont font = platform::plain_font(log.view()->font());
    const QFontMetricsF metrics(font);
    ReferenceLine whole;
    whole.shown = platform::to_qstring(line);
    whole.x_of = [&](int k) { return metrics.horizontalAdvance(whole.shown.left(k)); };
    whole.draw = [&](QPainter& painter, QPointF origin, qreal, qreal) { painter.drawText(origin, whole.shown); };
    expect_drawn_and_hit_as(log, whole, {0, 1237, 9001, 1 << 30});
}

// What a board may send besides valid GBK, and every GBK character: each
// character is drawn as it is drawn on its own, where the sum of the
// advances before it puts it (characters from a fallback face and the
// punctuation beside them look the same in any company), and a lead byte
// without its trail shows U+FFFD wherever it stands, at the line's end too.
TEST(EditBoxControl, EveryByteSequenceIsDrawnWhereTheViewMeasuresIt) {
    std::string every_byte, broken_pairs, all_pairs, fallback;
    for (int b = 0; b < 256; ++b)
        if (b != '\n') every_byte += {static_cast<char>(b), '1'};  // "1" cannot follow a lead byte
    for (int lead = 0x81; lead <= 0xFE; ++lead) broken_pairs += {static_cast<char>(lead), lead % 2 ? '\x7F' : '\xFF'};
    broken_pairs += "\xFE";
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) all_pairs += {static_cast<char>(lead), static_cast<char>(trail)};
    for (int i = 0; i < 37; ++i) fallback += {'\xA8', static_cast<char>(0xC5 + i), '\xA1', static_cast<char>(0xA1 + i), ','};
    const std::vector<std::pair<const char*, std::string>> lines = {
        {"every byte value before 1", every_byte},
        {"every lead byte before a byte that cannot trail it, and at the end", broken_pairs},
        {"every valid pair", all_pairs},
        {"bopomofo between punctuation", fallback},
    };
    LogBox log;
    const QFont font = platform::plain_font(log.view()->font());
    const QFontMetricsF metrics(font);
    for (const auto& [name, line] : lines) {
        SCOPED_TRACE(name);
        show_line(log, line);
        ReferenceLine alone;
        // The decoder's reading of the bytes in running text.
        alone.shown = platform::to_qstring(line + "\r\n").chopped(2);
        std::vector<qreal> x{0};
        for (QChar c : alone.shown) {
            const qreal at = x.back();
            x.push_back(at + (c == '\t' ? platform::CharGlyphs::tab_stop - std::fmod(at, platform::CharGlyphs::tab_stop)
                                       : metrics.horizontalAdvance(QString(c))));
        }
        alone.x_of = [&](int k) { return x[static_cast<size_t>(k)]; };
        alone.draw = [&](QPainter& painter, QPointF origin, qreal from, qreal to) {
            for (qsizetype k = 0; k < alone.shown.size(); ++k)
                if (x[k + 1] >= from && x[k] <= to && alone.shown[k] != '\t')
                    painter.drawText(origin + QPointF(x[k], 0), QString(alone.shown[k]));
        };
        expect_drawn_and_hit_as(log, alone, {0, static_cast<int>(x.back() / 2), 1 << 30});

        // From the last character of any width to past the line's end: the
        // rest of the line, also when it ends in a lead byte without its trail.
        QScrollBar* bar = log.view()->horizontalScrollBar();
        bar->setValue(bar->maximum());
        int last = static_cast<int>(alone.shown.size()) - 1;
        while (x[last + 1] == x[last]) --last;
        const int from = static_cast<int>(std::lround(x[last] + (x[last + 1] - x[last]) / 4)) - bar->value() + platform::TextView::margin;
        log.view()->setFocus();
        QTest::mousePress(log.view()->viewport(), Qt::LeftButton, {}, QPoint(from, 6));
        QTest::mouseMove(log.view()->viewport(), QPoint(log.view()->viewport()->width() - 1, 6));
        QTest::mouseRelease(log.view()->viewport(), Qt::LeftButton, {}, QPoint(log.view()->viewport()->width() - 1, 6));
        QTest::keyClick(log.view(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(log.clipboard(), alone.shown.mid(last));
        log.view()->clearFocus();
    }
}

TEST(EditBoxControl, AppendsFromAWorkerThreadArriveInOrderWithoutWaiting) {
    Host host;
    platform::EditBox box;
    box.build(view_entry(), host.window.get());
    box.set_content("head\r\n");
    std::string expected = "head\r\n";
    std::thread worker([&] {
        for (int row = 0; row < 64; ++row) {
            for (int i = 0; i < 128; ++i) platform::edit_append_text(box, i % 2 ? "*" : " ");
            platform::edit_append_text(box, "\r\n");
        }
        box.set_visible(false);
        box.set_width(600);
    });
    for (int row = 0; row < 64; ++row) {
        for (int i = 0; i < 128; ++i) expected += i % 2 ? "*" : " ";
        expected += "\r\n";
    }
    // The GUI thread does not run its loop while the worker appends.
    worker.join();
    EXPECT_EQ(box.content(), expected);
    EXPECT_FALSE(box.visible());
    EXPECT_EQ(box.width(), 600);
    test_support::pump_until([&] { return !box.widget()->isVisible(); }, 1000);
    auto* plain = static_cast<QPlainTextEdit*>(box.widget());
    EXPECT_EQ(plain->toPlainText(), platform::to_display_lines(expected));
    // The view went to the end.
    EXPECT_EQ(plain->textCursor().position(), plain->document()->characterCount() - 1);
}

// Appends from a worker while the loop runs: the updates of the widget are
// merged, yet a bound handler still runs once per write, and the box ends
// up showing exactly the text.
TEST(EditBoxControl, WorkerAppendsRaiseOneChangeEachAndShowTheExactText) {
    Host host;
    platform::EditBox box;
    box.build(view_entry(), host.window.get());
    int changes = 0;
    box.bind(platform::Event::content_changed, [&] { ++changes; });
    constexpr int appends = 8256;
    std::string expected;
    for (int i = 0; i < appends; ++i) expected += i % 129 == 128 ? "\n" : (i % 3 ? "*" : "\xCA\xB1");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < appends; ++i)
            platform::edit_append_text(box, i % 129 == 128 ? "\n" : (i % 3 ? "*" : "\xCA\xB1"));
        done = true;
    });
    test_support::pump_until([&] { return done && changes == appends; }, 20000);
    worker.join();
    test_support::pump_for(20);
    EXPECT_EQ(changes, appends);
    EXPECT_EQ(box.content(), expected);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(box.widget())->toPlainText(), platform::to_display_lines(expected));
}

TEST(ComboBoxControl, SelectionIsCurrentWhenTheEventArrives) {
    Host host;
    platform::ComboBox combo;
    auto e = entry_for("mode", ControlKind::ComboBox);
    e.drop_down_list = true;
    e.items = {"左上显示", "平铺显示", "居中显示--默认"};
    e.selection = 0;
    combo.build(e, host.window.get());
    std::vector<int> seen;
    combo.bind(platform::Event::item_selected, [&] { seen.push_back(combo.selection()); });
    auto* widget = static_cast<QComboBox*>(combo.widget());
    // Picking from the list: the event comes also for the item already shown.
    for (int pick : {2, 2, 1}) {
        widget->setCurrentIndex(pick);
        emit widget->activated(pick);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(combo.selection(), 1);
    EXPECT_EQ(platform::to_utf8(combo.content()), "平铺显示");
}

TEST(ComboBoxControl, ListAndFieldFromAnyThreadAndEnterAddsNothing) {
    Host host;
    platform::ComboBox combo;
    combo.build(entry_for("clients", ControlKind::ComboBox), host.window.get());
    int events = 0;
    combo.bind(platform::Event::item_selected, [&] { ++events; });
    platform::combo_add_item(combo, "10.0.0.1:5000");
    combo.set_content(platform::combo_item_text(combo, 0));
    EXPECT_EQ(combo.selection(), -1);
    EXPECT_EQ(static_cast<QComboBox*>(combo.widget())->currentText().toStdString(), "10.0.0.1:5000");
    EXPECT_EQ(platform::combo_item_text(combo, 1), "");
    EXPECT_EQ(events, 0);

    std::thread worker([&] { combo.set_content(platform::combo_item_text(combo, 0) + "x"); });
    worker.join();
    EXPECT_EQ(combo.content(), "10.0.0.1:5000x");
    test_support::pump_until([&] {
        return static_cast<QComboBox*>(combo.widget())->currentText() == QStringLiteral("10.0.0.1:5000x");
    }, 1000);
    EXPECT_EQ(static_cast<QComboBox*>(combo.widget())->currentText().toStdString(), "10.0.0.1:5000x");

    // Typing into the field changes the text, and Enter adds no item.
    auto* field = static_cast<QComboBox*>(combo.widget())->lineEdit();
    field->selectAll();
    QTest::keyClicks(field, "127.0.0.1:9");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(combo.content(), "127.0.0.1:9");
    EXPECT_EQ(combo.item_count(), 1);
    platform::combo_clear(combo);
    EXPECT_EQ(combo.content(), "");
    EXPECT_EQ(combo.item_count(), 0);
    EXPECT_EQ(static_cast<QComboBox*>(combo.widget())->currentText().toStdString(), "");
}

TEST(ControlThreads, WritesFromAWorkerWhileTheWindowGoesAway) {
    for (int round = 0; round < 20; ++round) {
        auto host = std::make_unique<Host>();
        platform::EditBox box;
        auto e = entry_for("view", ControlKind::EditBox);
        e.multi_line = true;
        box.build(e, host->window.get());
        std::atomic<int> writes{0};
        std::thread worker([&] {
            for (; writes < 3000; ++writes) {
                platform::edit_append_text(box, "*");
                box.set_width(300);
            }
        });
        while (writes < 500) std::this_thread::yield();
        // What the runtime does when the window goes: detach, then delete.
        box.detach();
        host.reset();
        worker.join();
        EXPECT_EQ(box.content().size(), 3000u);
        test_support::pump_for(1);
        EXPECT_EQ(box.widget(), nullptr);
    }
}
