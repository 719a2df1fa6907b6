// TextView: the widget of a read-only multi-line text box whose lines run on
// (the log). It shows the box's GBK text in place, without a copy: it keeps
// only where each line starts, and decodes and draws only what is in view.
// A line is measured by a walk over a table of characters (see
// CharGlyphs), which also draws them, so neither a long text nor
// megabyte-long lines make a repaint slow. Internal to platform/.
//
// Repaints follow the text lazily: a change is shown once the message loop
// has been free for a moment, or at the latest after `longest_wait_ms`, so a
// board that asks again at once is served before the view repaints.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <mutex>
#include <vector>

#include "platform/controls/char_glyphs.h"
#include "platform/text.h"

class QPainter;

namespace platform {

class TextView : public QAbstractScrollArea {
public:
    // `text` is read only under `mutex`.
    TextView(const Text& text, std::mutex& mutex, QWidget* parent);

    // The text was replaced (`whole`) or has grown; the view indexes the
    // new bytes at once and repaints later.
    void take_text(bool whole);
    // Shows the end of the text (with the next repaint).
    void scroll_to_end();
    // What the view shows: the lines of the text joined by "\n".
    QString toPlainText() const;

    // Space between the frame and the text, as a plain text box leaves.
    static constexpr int margin = 4;
    static constexpr int quiet_ms = 2;
    static constexpr int longest_wait_ms = 500;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A point inside a long line: a character boundary and its x offset.
    struct Mark {
        size_t byte;
        qreal x;
    };
    size_t line_count() const { return starts_.size(); }
    // Bytes [begin, end) of line `i`, without its line break.
    void line_bytes(size_t i, size_t& begin, size_t& end) const;
    Text copy_bytes(size_t begin, size_t end) const;
    // Where `bytes` end when they start at `x` in their line.
    qreal walk(const Text& bytes, qreal x);
    // Marks of a line longer than one piece, measured on first use.
    const std::vector<Mark>& marks_of(size_t line);
    qreal x_of(size_t line, size_t byte);
    size_t byte_at(size_t line, qreal x);
    size_t position_at(const QPoint& point);
    int line_height() const;
    int rows_in_view() const;

    void schedule_refresh();
    void on_refresh_timer();
    void refresh();
    void update_scroll_ranges();
    void note_width(qreal width);

    bool has_selection() const { return anchor_ != caret_; }
    void select_all();
    void copy_selection(bool to_primary) const;

    const Text& text_;
    std::mutex& mutex_;
    CharGlyphs chars_;                // font()'s characters as drawn
    size_t indexed_ = 0;              // bytes of the text indexed in starts_
    std::vector<size_t> starts_{0};   // first byte of every line
    std::map<size_t, std::vector<Mark>> marks_;
    qreal widest_ = 0;                // widest line drawn so far
    size_t first_changed_line_ = 0;

    size_t anchor_ = 0, caret_ = 0;   // selection, as byte offsets
    bool selecting_ = false;

    QTimer refresh_timer_;
    QElapsedTimer waiting_;           // since the oldest change not yet shown
    bool changed_since_armed_ = false;
    bool refresh_pending_ = false;
    bool scroll_to_end_ = false;
};

}  // namespace platform
