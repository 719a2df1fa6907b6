// PlainEdit: the widget of a multi-line text box the operator can type
// into. A QPlainTextEdit that stays quick when a line runs on for
// megabytes (a paste of text without a line break):
// - its font skips glyph shaping where the script does not need it, which
//   halves the cost of laying out a long line;
// - a line longer than `long_run` keeps its shaped glyphs after layout
//   (about 30 bytes a character). Qt otherwise drops them, and placing the
//   caret or painting shapes the whole line again each time;
// - a box that wraps at its width holds a line longer than
//   soft_breaks::longest_block as several blocks (see soft_breaks.h): Qt
//   lays out the changed block whole on every key, and a key then lays out
//   one piece of the line instead of megabytes;
// - a box that wraps breaks lines at word boundaries, and a word too long
//   for a row anywhere. Qt measures such a word to its end again for every
//   row it fills, so a block whose runs without a space have the lengths
//   r1, r2, ... costs about r1 * r1 + r2 * r2 + ... per layout. Once that
//   sum exceeds `long_run` * `long_run` in any block, the box wraps
//   anywhere, which costs the block's length.
// Internal to platform/.
#pragma once

#include <QPlainTextEdit>

namespace platform {

class PlainEdit : public QPlainTextEdit {
public:
    PlainEdit(bool wraps, QWidget* parent);

    // The box's font, with shaping skipped where it is not needed.
    static QFont box_font(QFont font);

    // Program writes: the whole text replaced, or `tail` added at the end
    // (with a cursor of its own: the operator's caret and the view stay put).
    void set_text(const QString& whole);
    void append_text(const QString& tail);

    // The box's text, as QPlainTextEdit::toPlainText gives it for a line
    // held in one block.
    QString text() const;

    // After the operator's edit: the lines it made too long are cut, and
    // the wrap follows the text.
    void after_edit();

    // A run without a space longer than this makes the box wrap anywhere:
    // up to it, measuring to the end of runs costs at most a few
    // milliseconds per layout. Longer lines keep their glyphs.
    static constexpr qsizetype long_run = 4096;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Inserts `text` at the cursor as one edit, with its long lines cut and
    // the wrap chosen before Qt lays anything out.
    void insert(QTextCursor& cursor, const QString& text);
    // Word wrap while every block measures quickly, else wrap anywhere;
    // the blocks from `from` to `to` are the ones that changed.
    void choose_wrap(int from, int to);
    // Moves the caret over a soft break that the key would otherwise
    // delete or step over without changing the text.
    void step_over_soft_break(QKeyEvent* event);
    const bool wraps_;
    int edited_from_ = -1, edited_to_ = -1;  // changed since after_edit
};

}  // namespace platform
