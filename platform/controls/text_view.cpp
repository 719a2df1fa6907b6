#include "platform/controls/text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/controls/qt_convert.h"
#include "platform/controls/quiet_scroll_bar.h"

namespace platform {

namespace {
// Lines longer than this are measured and drawn piece by piece.
constexpr size_t piece = 256;
// A text at least this long leaves memory worth giving back when dropped.
constexpr size_t large_text = 1 << 20;

// The characters of `bytes` as the view shows them, lines joined by "\n":
// a lead byte without its trail at the end is shown, so it is copied too.
QString shown_lines(const Text& bytes) {
    QString text = to_display_lines(bytes);
    if (ends_in_lone_lead(bytes.data(), bytes.size())) text += QChar(0xFFFD);
    return text;
}

// The box's text (freed by its owner before the view is told) and the
// view's index of it lie in the C library's heap in many blocks; glibc
// keeps freed heap memory for later use and returns only the top of the
// heap on its own, so after "清除" the process would stay as large as the
// log was. malloc_trim hands every free page back to the system.
void give_back_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
}  // namespace

TextView::TextView(const Text& text, std::mutex& mutex, QWidget* parent)
    : QAbstractScrollArea(parent), text_(text), mutex_(mutex), chars_(font()) {
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal));
    // The bars' policies are fixed, so a change of range need not lay out
    // the box again (which repaints its frame and both bars).
    disconnect(verticalScrollBar(), &QScrollBar::rangeChanged, this, nullptr);
    disconnect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, nullptr);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setTimerType(Qt::PreciseTimer);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] { on_refresh_timer(); });
    take_text(true);
}

void TextView::take_text(bool whole) {
    size_t open_line = line_count() - 1;
    bool dropped_large = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (whole || text_.size() < indexed_) {
            dropped_large = indexed_ >= large_text;
            std::vector<size_t>(1, 0).swap(starts_);  // frees the old index
            marks_.clear();
            widest_ = 0;
            indexed_ = 0;
            anchor_ = caret_ = 0;
            open_line = 0;
        }
        const char* data = text_.data();
        const size_t size = text_.size();
        for (const char* p; indexed_ < size && (p = static_cast<const char*>(std::memchr(data + indexed_, '\n', size - indexed_)));) {
            indexed_ = static_cast<size_t>(p - data) + 1;
            starts_.push_back(indexed_);
        }
        indexed_ = size;
    }
    if (dropped_large) give_back_free_memory();
    // The line that was open may have grown: measure it anew when drawn.
    marks_.erase(open_line);
    anchor_ = std::min(anchor_, indexed_);
    caret_ = std::min(caret_, indexed_);
    first_changed_line_ = refresh_pending_ ? std::min(first_changed_line_, open_line) : open_line;
    schedule_refresh();
}

void TextView::scroll_to_end() {
    scroll_to_end_ = true;
    schedule_refresh();
}

QString TextView::toPlainText() const { return shown_lines(copy_bytes(0, indexed_)); }

void TextView::line_bytes(size_t i, size_t& begin, size_t& end) const {
    begin = starts_[i];
    if (i + 1 == starts_.size()) {
        end = indexed_;
        return;
    }
    end = starts_[i + 1] - 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (end > begin && end <= text_.size() && text_[end - 1] == '\r') --end;
}

Text TextView::copy_bytes(size_t begin, size_t end) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The text may have been replaced from another thread; the next
    // take_text brings the index to it.
    end = std::min(end, text_.size());
    return begin < end ? text_.substr(begin, end - begin) : Text();
}

qreal TextView::walk(const Text& bytes, qreal x) {
    size_t at = 0;
    chars_.walk(bytes.data(), bytes.size(), at, bytes.size(), x);
    return x;
}

// The line is read in chunks, each with one byte more than it walks so
// that a character cut by the chunk's end is read whole.
const std::vector<TextView::Mark>& TextView::marks_of(size_t line) {
    auto found = marks_.find(line);
    if (found != marks_.end()) return found->second;
    size_t begin, end;
    line_bytes(line, begin, end);
    constexpr size_t chunk_bytes = 256 * piece;
    std::vector<Mark> marks;
    marks.reserve((end - begin) / piece + 2);
    marks.push_back({begin, 0});
    qreal x = 0;
    for (size_t from = begin; from < end;) {
        const Text chunk = copy_bytes(from, std::min(end, from + chunk_bytes + 1));
        if (chunk.empty()) break;  // the text was replaced meanwhile
        const size_t walked = std::min(chunk.size(), chunk_bytes);
        size_t at = 0;
        while (at < walked) {
            chars_.walk(chunk.data(), chunk.size(), at, std::min(walked, at + piece), x);
            marks.push_back({from + at, x});
        }
        from += at;
    }
    return marks_.emplace(line, std::move(marks)).first->second;
}

qreal TextView::x_of(size_t line, size_t byte) {
    size_t begin, end;
    line_bytes(line, begin, end);
    byte = std::clamp(byte, begin, end);
    size_t from = begin;
    qreal x = 0;
    if (end - begin > piece) {
        const auto& marks = marks_of(line);
        auto mark = std::upper_bound(marks.begin(), marks.end(), byte, [](size_t b, const Mark& m) { return b < m.byte; });
        from = std::prev(mark)->byte;
        x = std::prev(mark)->x;
    }
    return walk(copy_bytes(from, byte), x);
}

size_t TextView::byte_at(size_t line, qreal x) {
    size_t begin, end;
    line_bytes(line, begin, end);
    size_t from = begin;
    qreal at_x = 0;
    if (end - begin > piece) {
        const auto& marks = marks_of(line);
        auto mark = std::upper_bound(marks.begin(), marks.end(), x, [](qreal v, const Mark& m) { return v < m.x; });
        if (mark != marks.begin()) --mark;
        from = mark->byte;
        at_x = mark->x;
    }
    const Text bytes = copy_bytes(from, std::min(end, from + 2 * piece));
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t length = gbk_char_length(bytes.data() + at, bytes.size() - at);
        const qreal width = chars_.advance(bytes.data() + at, length, at_x);
        if (at_x + width / 2 > x) break;
        at_x += width;
        at += length;
    }
    return from + at;
}

int TextView::line_height() const { return QFontMetrics(font()).lineSpacing(); }

int TextView::rows_in_view() const { return std::max(1, (viewport()->height() - margin) / line_height()); }

size_t TextView::position_at(const QPoint& point) {
    const long row = static_cast<long>(std::floor(static_cast<double>(point.y() - margin) / line_height()));
    const long line = std::clamp<long>(verticalScrollBar()->value() + row, 0, static_cast<long>(line_count()) - 1);
    return byte_at(static_cast<size_t>(line), point.x() - margin + horizontalScrollBar()->value());
}

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const QFontMetricsF metrics(font());
    const int height = line_height();
    const qreal left = margin - horizontalScrollBar()->value();
    const qreal right = viewport()->width() - left;  // in line coordinates
    const size_t first = static_cast<size_t>(verticalScrollBar()->value());
    const size_t sel_begin = std::min(anchor_, caret_), sel_end = std::max(anchor_, caret_);
    const bool show_selection = has_selection() && hasFocus();
    for (size_t line = first; line < line_count(); ++line) {
        const int top = margin + static_cast<int>(line - first) * height;
        if (top > viewport()->height()) break;
        const qreal baseline = top + metrics.ascent();
        size_t begin, end;
        line_bytes(line, begin, end);
        // The pieces of the line that are in view: [from, to) at x.
        struct Piece {
            size_t from, to;
            qreal x;
        };
        std::vector<Piece> pieces;
        if (end - begin <= piece) {
            note_width(walk(copy_bytes(begin, end), 0));
            pieces.push_back({begin, end, 0});
        } else {
            const auto& marks = marks_of(line);
            note_width(marks.back().x);
            for (size_t k = 0; k + 1 < marks.size() && marks[k].x < right; ++k)
                if (marks[k + 1].x > -left) pieces.push_back({marks[k].byte, marks[k + 1].byte, marks[k].x});
        }
        QRectF selected;
        if (show_selection && sel_begin <= end && sel_end > begin) {
            const qreal x1 = x_of(line, sel_begin);
            // A selection that goes on past the line break covers a space's width more.
            const qreal x2 = sel_end > end ? x_of(line, end) + metrics.horizontalAdvance(QLatin1Char(' ')) : x_of(line, sel_end);
            selected = QRectF(left + x1, top, x2 - x1, height);
            painter.fillRect(selected, palette().color(QPalette::Highlight));
        }
        for (const Piece& p : pieces) {
            const Text shown = copy_bytes(p.from, p.to);
            painter.setPen(palette().color(QPalette::Text));
            chars_.draw(painter, shown.data(), shown.size(), p.x, QPointF(left, baseline));
            if (!selected.isEmpty()) {
                painter.save();
                painter.setClipRect(selected);
                painter.setPen(palette().color(QPalette::HighlightedText));
                chars_.draw(painter, shown.data(), shown.size(), p.x, QPointF(left, baseline));
                painter.restore();
            }
        }
    }
}

void TextView::note_width(qreal width) {
    if (width <= widest_) return;
    widest_ = width;
    update_scroll_ranges();
}

void TextView::update_scroll_ranges() {
    const auto set = [](QScrollBar* bar, int single, int page, int maximum) {
        if (bar->singleStep() != single) bar->setSingleStep(single);
        if (bar->pageStep() != page) bar->setPageStep(page);
        if (bar->maximum() != maximum) bar->setRange(0, maximum);
    };
    const int rows = rows_in_view();
    set(verticalScrollBar(), 1, rows, std::max(0, static_cast<int>(line_count()) - rows));
    const int width = viewport()->width();
    set(horizontalScrollBar(), 20, width, std::max(0, static_cast<int>(std::ceil(widest_)) + 2 * margin - width));
}

// Changes are shown once the loop has stayed free for quiet_ms after a
// change (a request that follows at once is handled first), and at the
// latest after longest_wait_ms.
void TextView::schedule_refresh() {
    if (!refresh_pending_) {
        refresh_pending_ = true;
        waiting_.start();
    }
    changed_since_armed_ = true;
    if (!refresh_timer_.isActive()) refresh_timer_.start(0);
}

void TextView::on_refresh_timer() {
    if (changed_since_armed_ && waiting_.elapsed() < longest_wait_ms) {
        changed_since_armed_ = false;
        refresh_timer_.start(quiet_ms);
        return;
    }
    refresh();
}

void TextView::refresh() {
    refresh_timer_.stop();
    refresh_pending_ = false;
    changed_since_armed_ = false;
    update_scroll_ranges();
    QScrollBar* vertical = verticalScrollBar();
    if (scroll_to_end_) {
        scroll_to_end_ = false;
        vertical->setValue(vertical->maximum());
    }
    // Lines added below the view change only the scroll bar.
    if (first_changed_line_ <= static_cast<size_t>(vertical->value() + rows_in_view())) viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_ranges();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        chars_ = CharGlyphs(font());
        marks_.clear();
        widest_ = 0;
        update_scroll_ranges();
        viewport()->update();
    }
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const size_t at = position_at(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    caret_ = at;
    selecting_ = true;
    viewport()->update();
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (point.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    caret_ = position_at(point);
    viewport()->update();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    if (has_selection()) copy_selection(true);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy_selection(false);
    } else if (event == QKeySequence::SelectAll) {
        select_all();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [this] { copy_selection(false); });
    copy->setEnabled(has_selection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select All"), QKeySequence::SelectAll, this, [this] { select_all(); });
    menu.exec(event->globalPos());
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TextView::select_all() {
    anchor_ = 0;
    caret_ = indexed_;
    viewport()->update();
}

void TextView::copy_selection(bool to_primary) const {
    if (!has_selection()) return;
    QClipboard* clipboard = QApplication::clipboard();
    if (to_primary && !clipboard->supportsSelection()) return;
    const QString text = shown_lines(copy_bytes(std::min(anchor_, caret_), std::max(anchor_, caret_)));
    clipboard->setText(text, to_primary ? QClipboard::Selection : QClipboard::Clipboard);
}

}  // namespace platform
