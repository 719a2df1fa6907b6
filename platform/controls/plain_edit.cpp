#include "platform/controls/plain_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace platform {

namespace {
bool has_long_run(const QString& text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > PlainEdit::long_run) return true;
    }
    return false;
}
}  // namespace

PlainEdit::PlainEdit(bool wraps, QWidget* parent) : QPlainTextEdit(parent), wraps_(wraps) {
    setLineWrapMode(wraps ? WidgetWidth : NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Before Qt lays out the changed lines: long ones keep their glyphs.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        QTextBlock block = document()->findBlock(from);
        const QTextBlock last = document()->findBlock(from + added);
        for (;; block = block.next()) {
            if (!block.isValid()) break;
            block.layout()->setCacheEnabled(block.length() > long_run);
            if (block == last) break;
        }
    });
}

QFont PlainEdit::box_font(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

void PlainEdit::wrap_anywhere(bool anywhere) {
    const auto mode = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wraps_ && wordWrapMode() != mode) setWordWrapMode(mode);
}

void PlainEdit::prepare_for(const QString& incoming) {
    if (wraps_ && has_long_run(incoming)) wrap_anywhere(true);
}

void PlainEdit::set_text(const QString& whole) {
    prepare_for(whole);
    setPlainText(whole);
    fit_wrap(whole);
}

void PlainEdit::append_text(const QString& tail) {
    prepare_for(tail);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(tail);
}

void PlainEdit::fit_wrap(const QString& whole) {
    if (wraps_) wrap_anywhere(has_long_run(whole));
}

// Pastes and drops come this way.
void PlainEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasText()) prepare_for(source->text());
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace platform
