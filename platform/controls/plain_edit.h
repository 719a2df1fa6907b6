// PlainEdit: the widget of a multi-line text box the operator can type
// into. A QPlainTextEdit that stays quick when a line runs on for a
// megabyte (a paste of text without a line break):
// - its font skips glyph shaping where the script does not need it, which
//   halves the cost of laying out a long line;
// - a line longer than `long_run` keeps its shaped glyphs after layout
//   (about 30 bytes a character). Qt otherwise drops them, and placing the
//   caret or painting shapes the whole line again each time;
// - a box that wraps at its width breaks lines at word boundaries, and a
//   word too long for a row anywhere. Qt measures such a word to its end
//   again for every row it fills, which makes one unbroken run of n
//   characters cost n * n. While the text holds a run longer than
//   `long_run`, the box therefore wraps anywhere, which costs n.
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
    // After the operator's edit: the wrap that suits `whole`, the box's
    // whole text now.
    void fit_wrap(const QString& whole);

    // Runs of characters without a space longer than this make the box
    // wrap anywhere: below it, measuring to the end of a run costs at most
    // a few milliseconds per layout. Longer lines keep their glyphs.
    static constexpr qsizetype long_run = 4096;

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Before `incoming` goes into the box: a long run in it makes the box
    // wrap anywhere before Qt lays it out. (Back to word wrap only after a
    // change: the old text would be laid out anew.)
    void prepare_for(const QString& incoming);
    void wrap_anywhere(bool anywhere);
    const bool wraps_;
};

}  // namespace platform
