#include "platform/controls/panel_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "platform/controls/qt_convert.h"

namespace platform::panel {

QRect centred_placement(int picture_width, int picture_height, int area_width, int area_height) {
    int x = 0, y = 0, w = picture_width, h = picture_height;
    int fit_width = area_width, fit_height = area_height;
    if (picture_width <= area_width) {
        x = (area_width - picture_width) / 2;
        fit_width = picture_width;
    }
    if (picture_height <= area_height) {
        y = (area_height - picture_height) / 2;
        fit_height = picture_height;
    }
    if (picture_width > area_width || picture_height > area_height) {
        const double t = std::min(static_cast<double>(fit_width) / picture_width,
                                  static_cast<double>(fit_height) / picture_height);
        w = static_cast<int>(picture_width * t);
        h = static_cast<int>(picture_height * t);
        x += (fit_width - w) / 2;
        y += (fit_height - h) / 2;
    }
    return QRect(x, y, w, h);
}

namespace {

// Fills the part of `area` that `picture_rect` leaves uncovered.
void fill_around(QPainter& painter, const QRect& area, const QRect& picture_rect, const QColor& color) {
    const QRegion rest = QRegion(area).subtracted(QRegion(picture_rect));
    for (const QRect& part : rest) painter.fillRect(part, color);
}

// The picture at the centred size; scaling averages (smooth) and is done
// once per picture and size when a cache is given.
QImage centred_image(const Background& background, const QSize& size) {
    const QImage& picture = *background.picture;
    if (size == picture.size()) return picture;
    if (!background.scaled) return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (background.scaled->size() != size)
        *background.scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return *background.scaled;
}

}  // namespace

void fill_background(QImage& surface, const QRect& area, const Background& background) {
    const QRect r = area & surface.rect();
    if (r.isEmpty()) return;
    QPainter painter(&surface);
    painter.setClipRect(r);
    const QColor back = to_qcolor(background.back_color);
    const QImage* picture = background.picture;
    if (!picture || picture->isNull()) {
        painter.fillRect(r, back);
        return;
    }
    // Source-over: transparent picture pixels keep what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int pw = picture->width(), ph = picture->height();
    switch (background.mode) {
    case 1:
        // Tiles from (0, 0) across the whole client area; only those that
        // meet the area are drawn, and nothing else is filled.
        for (int ty = 0; ty < surface.height(); ty += ph)
            for (int tx = 0; tx < surface.width(); tx += pw) {
                const QRect tile(tx, ty, pw, ph);
                if (tile.intersects(r)) painter.drawImage(tile.topLeft(), *picture);
            }
        break;
    case 2: {
        const QRect placed = centred_placement(pw, ph, surface.width(), surface.height());
        fill_around(painter, r, placed, back);
        if (!placed.isEmpty()) painter.drawImage(placed.topLeft(), centred_image(background, placed.size()));
        break;
    }
    default: {
        const QRect placed(0, 0, pw, ph);
        fill_around(painter, r, placed, back);
        // Only the visible part of the picture is copied.
        const QRect visible = placed & r;
        if (!visible.isEmpty()) painter.drawImage(visible.topLeft(), *picture, visible);
        break;
    }
    }
}

namespace {

// The beginning of a line that covers at least `room` pixels and then a
// little more: what lies beyond cannot reach the client area, so a pasted
// line of a megabyte is not laid out in full on every keystroke.
QString visible_part(const QFontMetrics& metrics, const QString& line, int room) {
    constexpr qsizetype chunk = 256;
    if (line.size() <= 2 * chunk) return line;
    qsizetype end = 0;
    int advance = 0;
    while (end < line.size() && advance <= room) {
        const qsizetype next = std::min(line.size(), end + chunk);
        advance += metrics.horizontalAdvance(line.mid(end, next - end));
        end = next;
    }
    end = std::min(line.size(), end + chunk);
    // Never split a surrogate pair.
    if (end < line.size() && line[end - 1].isHighSurrogate()) ++end;
    return line.left(end);
}

// visible_part of the GBK line text[start, end), converting no more of a
// long line than that part needs: the conversion of a pasted megabyte line
// would otherwise cost more than the drawing. A prefix of the bytes reads
// as the whole line does, but for its last few characters (an incomplete
// or invalid sequence at its end reads differently), so a part that ends
// before them is the whole line's part.
QString visible_line(const QFontMetrics& metrics, const Text& text, size_t start, size_t end, int room) {
    for (size_t bytes = 4096;; bytes *= 4) {
        if (end - start <= bytes) return visible_part(metrics, to_qstring(text.substr(start, end - start)), room);
        const QString prefix = to_qstring(text.substr(start, bytes));
        QString part = visible_part(metrics, prefix, room);
        if (part.size() + 3 < prefix.size()) return part;
    }
}

}  // namespace

void draw_text(QImage& surface, int x, int y, const TextStyle& style, const Text& text) {
    if (text.empty() || x >= surface.width()) return;
    // Unsmoothed: a pixel is either text colour or untouched, as a
    // monochrome board shows it (smoothed edges would light whole pixels).
    QFont font = style.font;
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&surface);
    painter.setClipRect(surface.rect());
    painter.setFont(font);
    painter.setPen(to_qcolor(style.color));
    const QFontMetrics metrics(font, &surface);
    const bool fill_cells = style.back_color != transparent;
    const QColor cell_color = to_qcolor(style.back_color);

    const size_t n = text.size();
    size_t start = 0;
    for (;;) {
        // GBK trail bytes are 0x40 and above, so CR and LF bytes are always
        // characters of their own.
        size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        int h;
        if (end > start) {
            QString line = visible_line(metrics, text, start, end, surface.width() - x);
            // No tab expansion: a tab takes one character cell, not a tab stop.
            line.replace(QChar('\t'), QChar(' '));
            // A run's text extent is as high as the font's cell (ascent plus
            // descent), whatever characters it holds; so is that of "W".
            h = metrics.height();
            if (fill_cells) painter.fillRect(QRect(x, y, metrics.horizontalAdvance(line), h), cell_color);
            painter.drawText(QPointF(x, y + metrics.ascent()), line);
        } else {
            h = metrics.height();
        }
        if (end == n) break;  // the last line has no break behind it
        // One break: CR, LF, or CR LF together.
        start = end + 1;
        if (text[end] == '\r' && start < n && text[start] == '\n') ++start;
        if (start == n) break;  // an empty remainder draws nothing
        y += h + 2;
        // Lines only go down: from the bottom edge on nothing is visible.
        if (y >= surface.height()) break;
    }
}

}  // namespace platform::panel
