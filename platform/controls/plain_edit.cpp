#include "platform/controls/plain_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "platform/controls/soft_breaks.h"

namespace platform {

namespace {

// Block states: not measured yet (Qt's initial state), or whether words
// wrap slowly in it.
constexpr int unmeasured = -1;
constexpr int measures_quickly = 0;
constexpr int measures_slowly = 1;

// Whether wrapping the block's text at word boundaries measures more than
// `long_run` * `long_run` characters: the sum of the squares of the lengths
// of its runs without a space.
bool wraps_slowly_at_words(const QString& text) {
    constexpr quint64 budget = quint64{PlainEdit::long_run} * PlainEdit::long_run;
    quint64 sum = 0, run = 0;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            ++run;
            continue;
        }
        sum += run * run;
        run = 0;
        if (sum > budget) return true;
    }
    return sum + run * run > budget;
}

}  // namespace

PlainEdit::PlainEdit(bool wraps, QWidget* parent) : QPlainTextEdit(parent), wraps_(wraps) {
    setLineWrapMode(wraps ? WidgetWidth : NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Before Qt lays out the changed lines: long ones keep their glyphs,
    // and the changed blocks are measured again.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        QTextBlock block = document()->findBlock(from);
        const QTextBlock last = document()->findBlock(from + added);
        for (;; block = block.next()) {
            if (!block.isValid()) break;
            block.layout()->setCacheEnabled(block.length() > long_run);
            block.setUserState(unmeasured);
            if (block == last) break;
        }
        edited_from_ = edited_from_ < 0 ? from : std::min(edited_from_, from);
        edited_to_ = std::max(edited_to_, from + added);
    });
}

QFont PlainEdit::box_font(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

void PlainEdit::choose_wrap(int from, int to) {
    if (!wraps_) return;
    // Under word wrap every other block is known to measure quickly.
    if (wordWrapMode() == QTextOption::WrapAnywhere) {
        from = 0;
        to = document()->characterCount();
    }
    bool slowly = false;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to && !slowly;
         block = block.next()) {
        if (block.userState() == unmeasured)
            block.setUserState(wraps_slowly_at_words(block.text()) ? measures_slowly : measures_quickly);
        slowly = block.userState() == measures_slowly;
    }
    const auto mode = slowly ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode) setWordWrapMode(mode);
}

// The wrap is chosen inside the edit, so that Qt lays out the new text in it.
void PlainEdit::insert(QTextCursor& cursor, const QString& text) {
    if (!wraps_) {
        cursor.insertText(text);
        return;
    }
    cursor.beginEditBlock();
    const auto [from, to] = soft_breaks::insert(cursor, text);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next())
        block.setUserState(unmeasured);
    choose_wrap(from, to);
    cursor.endEditBlock();
}

void PlainEdit::set_text(const QString& whole) {
    if (!wraps_) {
        setPlainText(whole);
        return;
    }
    setPlainText(QString());
    QTextCursor start(document());
    insert(start, whole);
    document()->clearUndoRedoStacks();
    // The caret at the start, as after setPlainText.
    QTextCursor caret = textCursor();
    caret.movePosition(QTextCursor::Start);
    setTextCursor(caret);
}

void PlainEdit::append_text(const QString& tail) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    insert(end, tail);
}

QString PlainEdit::text() const { return soft_breaks::plain_text(*document()); }

void PlainEdit::after_edit() {
    if (!wraps_ || edited_from_ < 0) return;
    int to = std::min(edited_to_, document()->characterCount() - 1);
    const int from = std::min(edited_from_, to);
    edited_from_ = edited_to_ = -1;
    bool too_long = false;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to && !too_long;
         block = block.next())
        too_long = block.length() - 1 > soft_breaks::longest_block;
    if (too_long) {
        // Undone together with the edit that made the line long.
        QTextCursor cursor(document());
        cursor.joinPreviousEditBlock();
        QTextCursor end(document());
        end.setPosition(to);
        soft_breaks::cut_long_blocks(*document(), from, to);
        cursor.endEditBlock();
        to = end.position();
        edited_from_ = edited_to_ = -1;  // the cut is measured here
    }
    choose_wrap(from, to);
}

// Pastes and drops come this way.
void PlainEdit::insertFromMimeData(const QMimeData* source) {
    if (!wraps_ || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor caret = textCursor();
    insert(caret, source->text());
    setTextCursor(caret);
    ensureCursorVisible();
}

// Copies, cuts and drags: soft breaks stay out of the copied text.
QMimeData* PlainEdit::createMimeDataFromSelection() const {
    const QTextCursor caret = textCursor();
    const int from = caret.selectionStart(), to = caret.selectionEnd();
    bool soft = false;
    for (QTextBlock block = document()->findBlock(from).next(); block.isValid() && block.position() <= to && !soft;
         block = block.next())
        soft = soft_breaks::continues_line(block);
    if (!soft) return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(soft_breaks::plain_text(*document(), from, to));
    return data;
}

void PlainEdit::keyPressEvent(QKeyEvent* event) {
    if (!wraps_ || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Enter in a block that continues a line: Qt would give the new block
    // the block's format, mark included, and so join the line back.
    QTextCursor caret = textCursor();
    if (event->matches(QKeySequence::InsertParagraphSeparator) &&
        (soft_breaks::continues_line(caret.block()) ||
         soft_breaks::continues_line(document()->findBlock(caret.selectionStart())))) {
        caret.beginEditBlock();
        caret.insertBlock();
        soft_breaks::start_line(caret.block());
        caret.endEditBlock();
        setTextCursor(caret);
        ensureCursorVisible();
        event->accept();
        return;
    }
    step_over_soft_break(event);
    QPlainTextEdit::keyPressEvent(event);
}

void PlainEdit::step_over_soft_break(QKeyEvent* event) {
    const bool selecting =
        event->matches(QKeySequence::SelectPreviousChar) || event->matches(QKeySequence::SelectNextChar);
    const bool backward = (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) ||
                          event->matches(QKeySequence::Backspace) ||
                          event->matches(QKeySequence::DeleteStartOfWord) ||
                          event->matches(QKeySequence::MoveToPreviousChar) ||
                          event->matches(QKeySequence::SelectPreviousChar);
    const bool forward = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord) ||
                         event->matches(QKeySequence::MoveToNextChar) ||
                         event->matches(QKeySequence::SelectNextChar);
    QTextCursor caret = textCursor();
    if (caret.hasSelection() && !selecting) return;
    const auto anchor = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (backward && caret.atBlockStart() && soft_breaks::continues_line(caret.block()))
        caret.movePosition(QTextCursor::PreviousCharacter, anchor);
    else if (forward && caret.atBlockEnd() && soft_breaks::continues_line(caret.block().next()))
        caret.movePosition(QTextCursor::NextCharacter, anchor);
    else
        return;
    setTextCursor(caret);
}

}  // namespace platform
