// Multi-line text boxes that wrap at their width, given long lines: the
// wrap follows what measuring the text's words costs, and whatever the box
// does to stay quick, it holds exactly what was pasted and typed, and
// copies exactly what is selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>
#include <string>

#include "platform/controls/edit_box.h"
#include "platform/controls/qt_convert.h"
#include "platform/form.h"

namespace {

// `count` bytes of words of `word` letters, each followed by a space; a
// word of 0 letters stands for lengths 1 to 9 in turn (ordinary words).
std::string words(size_t count, size_t word) {
    std::string text;
    for (size_t i = 0; text.size() < count; ++i) {
        text += std::string(word ? word : 1 + i % 9, static_cast<char>('a' + i % 26));
        text += ' ';
    }
    text.resize(count);
    return text;
}

// A box as the form's two boxes the operator types long texts into: the
// preview's text box (no scroll bar) or the box beside the send button
// (a vertical one).
struct WrapBox {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    platform::EditBox box;
    int changes = 0;

    explicit WrapBox(platform::ScrollBars bars) {
        platform::ControlEntry e;
        e.name = "box";
        e.kind = platform::ControlKind::EditBox;
        e.multi_line = true;
        e.scroll_bars = bars;
        e.width = 296;
        e.height = 48;
        e.tab = 1;
        box.build(e, window.get());
        box.bind(platform::Event::content_changed, [this] { ++changes; });
        window->resize(400, 300);
        window->show();
        widget()->setFocus();
    }
    QPlainTextEdit* widget() { return static_cast<QPlainTextEdit*>(box.widget()); }
    QTextDocument* document() { return widget()->document(); }
    bool wraps_anywhere() { return widget()->wordWrapMode() == QTextOption::WrapAnywhere; }
    void paste(const std::string& text) {
        QApplication::clipboard()->setText(platform::to_qstring(text));
        QTest::keyClick(widget(), Qt::Key_V, Qt::ControlModifier);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(widget(), k, modifiers); }
    void place_caret(int position) {
        QTextCursor caret = widget()->textCursor();
        caret.setPosition(position);
        widget()->setTextCursor(caret);
    }
    // Where in the box's text (ASCII, one line) the block begins.
    size_t text_index(const QTextBlock& block) {
        size_t index = 0;
        for (QTextBlock b = document()->begin(); b != block; b = b.next()) index += b.text().size();
        return index;
    }
};

// Texts of a megabyte are compared without printing them.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << i << ": \""
                                         << actual.substr(i > 10 ? i - 10 : 0, 20) << "\" instead of \""
                                         << expected.substr(i > 10 ? i - 10 : 0, 20) << '"';
}

const platform::ScrollBars box_kinds[] = {platform::ScrollBars::none, platform::ScrollBars::vertical};

}  // namespace

// Wrapping at word boundaries measures each run without a space to its end
// once more for every row it fills. Text whose runs cost little that way
// keeps its words whole; long words make the box wrap anywhere, whether
// they come in one run or many, pasted or written by the program.
TEST(EditWrap, WrapFollowsTheCostOfMeasuringWords) {
    struct Case {
        const char* name;
        std::string text;
        bool anywhere;
    };
    std::string lines;
    for (int i = 0; i < 3; ++i) lines += words(3000, 0) + "\r\n";
    const Case cases[] = {
        {"ordinary words, lines of 3,000 characters", lines, false},
        {"ordinary words, one line of 300,000 characters", words(300000, 0), false},
        {"3,000-letter words", words(30000, 3000), true},
        {"4,000-letter words, 256 KiB", words(1 << 18, 4000), true},
        {"one run of 5,000 letters", std::string(5000, 'x'), true},
    };
    for (const auto bars : box_kinds) {
        for (const Case& c : cases) {
            for (const bool pasted : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (pasted ? ", pasted" : ", written"));
                WrapBox box(bars);
                if (pasted) box.paste(c.text);
                else box.box.set_content(c.text);
                EXPECT_TRUE(same_text(box.box.content(), c.text));
                EXPECT_EQ(box.wraps_anywhere(), c.anywhere);
                if (c.anywhere) continue;
                // The rows of the first line end at spaces.
                const QTextBlock first = box.document()->firstBlock();
                qobject_cast<QPlainTextDocumentLayout*>(box.document()->documentLayout())->ensureBlockLayout(first);
                const QTextLayout* layout = first.layout();
                ASSERT_GT(layout->lineCount(), 10);
                for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                    const QTextLine row = layout->lineAt(i);
                    EXPECT_EQ(first.text().at(row.textStart() + row.textLength() - 1), QChar(' ')) << i;
                }
            }
        }
    }
    // Once the long words are gone, words wrap whole again.
    WrapBox box(platform::ScrollBars::vertical);
    box.paste(words(30000, 3000));
    box.key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box.widget(), "alpha beta gamma");
    EXPECT_EQ(box.box.content(), "alpha beta gamma");
    EXPECT_FALSE(box.wraps_anywhere());
}

// A megabyte line of long words pasted, then keys: at its end, and where
// the box cut the line to lay it out in pieces (deleting back over a cut,
// deleting forward over one, a line break inside a piece). After each
// edit the box holds exactly the expected text and has raised one change;
// a copy of all, a cut across a piece boundary and an undo keep it exact.
TEST(EditWrap, PastedAndTypedTextIsHeldExactly) {
    const std::string pasted = words(1 << 20, 4000);
    for (const auto bars : box_kinds) {
        WrapBox box(bars);
        box.box.set_content("head ");
        box.key(Qt::Key_End, Qt::ControlModifier);
        std::string expected = "head " + pasted;
        int changes = box.changes;
        const auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(same_text(box.box.content(), expected));
            EXPECT_EQ(box.changes, ++changes);
        };
        box.paste(pasted);
        check("paste");
        QTest::keyClicks(box.widget(), "xyz");
        expected += "xyz";
        changes += 2;
        check("keys at the end");
        ASSERT_GT(box.document()->blockCount(), 4);

        QTextBlock block = box.document()->findBlockByNumber(1);
        size_t at = box.text_index(block);
        box.place_caret(block.position());
        box.key(Qt::Key_Backspace);
        expected.erase(at - 1, 1);
        check("backspace at the start of a piece");

        block = box.document()->findBlockByNumber(2);
        at = box.text_index(block);
        box.place_caret(block.position() - 1);  // the end of the piece before
        box.key(Qt::Key_Delete);
        expected.erase(at, 1);
        check("delete at the end of a piece");

        block = box.document()->findBlockByNumber(3);
        at = box.text_index(block) + 10;
        box.place_caret(block.position() + 10);
        box.key(Qt::Key_Return);
        expected.insert(at, "\r\n");
        check("enter inside a piece");
        box.key(Qt::Key_Q);
        expected.insert(at + 2, "q");
        check("a key after it");

        box.key(Qt::Key_A, Qt::ControlModifier);
        box.key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text() == platform::to_display_lines(expected));

        // From the middle of the first piece to the middle of the second.
        const QTextBlock first = box.document()->firstBlock();
        QTextCursor selection = box.widget()->textCursor();
        selection.setPosition(first.position() + 100);
        selection.setPosition(first.next().position() + 100, QTextCursor::KeepAnchor);
        box.widget()->setTextCursor(selection);
        const size_t from = 100, to = box.text_index(first.next()) + 100;
        box.key(Qt::Key_X, Qt::ControlModifier);
        const std::string copied = platform::from_qstring(QApplication::clipboard()->text());
        EXPECT_TRUE(same_text(copied, expected.substr(from, to - from)));
        const std::string before_cut = expected;
        expected.erase(from, to - from);
        check("cut across a piece boundary");
        box.key(Qt::Key_Z, Qt::ControlModifier);
        expected = before_cut;
        check("undo of the cut");
    }
}
