#include "platform/controls/char_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include "platform/controls/qt_convert.h"

namespace platform {

namespace {
constexpr char16_t replacement_char = 0xFFFD;

// A byte that never continues a character: a character starts after it.
bool ends_a_character(unsigned char byte) { return byte < 0x40 || byte == 0x7F || byte == 0xFF; }
}  // namespace

bool ends_in_lone_lead(const char* p, size_t size) {
    if (size == 0) return false;
    // From the last byte that surely ends a character, read forward.
    size_t at = size - 1;
    while (at > 0 && !ends_a_character(static_cast<unsigned char>(p[at - 1]))) --at;
    size_t length = 1;
    for (; at < size; at += length) length = gbk_char_length(p + at, size - at);
    return length == 1 && is_lead_byte(static_cast<unsigned char>(p[size - 1]));
}

QString shown_char(const char* p, size_t length) {
    if (length == 1 && is_lead_byte(static_cast<unsigned char>(p[0]))) return QString(QChar(replacement_char));
    return to_qstring(Text(p, length));
}

QFont plain_font(const QFont& font) {
    QFont plain = font;
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return plain;
}

// The character is laid out alone, as Qt would draw it alone: its advance,
// a control character's zero width included, and its glyphs from whichever
// faces supply them. Advances and offsets are multiples of 1/64 pixel,
// which a float and a double hold exactly, so sums of them are exact too.
size_t CharGlyphs::lay_out(const char* p, size_t length) {
    const size_t slot = key(p, length);
    QTextLayout layout(shown_char(p, length), font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QPointF baseline(0, line.ascent());
    Shape shape{static_cast<uint32_t>(glyphs_.size()), 0};
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const uint32_t face = face_of(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            glyphs_.push_back({face, indexes[i], positions[i] - baseline});
    }
    shape.count = static_cast<uint32_t>(glyphs_.size()) - shape.first;
    shapes_[slot] = static_cast<int32_t>(shape_list_.size());
    shape_list_.push_back(shape);
    widths_[slot] = static_cast<float>(line.horizontalAdvance());
    return slot;
}

uint32_t CharGlyphs::face_of(const QRawFont& face) {
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i] == face) return static_cast<uint32_t>(i);
    faces_.push_back(face);
    return static_cast<uint32_t>(faces_.size() - 1);
}

void CharGlyphs::walk(const char* p, size_t size, size_t& at, size_t stop, qreal& x) {
    while (at < stop) {
        at = walk_measured(p, size, at, stop, x);
        if (at < stop) {  // a tab or a character not laid out yet
            const size_t length = gbk_char_length(p + at, size - at);
            x += advance(p + at, length, x);
            at += length;
        }
    }
}

// The walk over characters already laid out, up to a tab or one that is
// not: a loop without calls, so that the sum stays in a register.
size_t CharGlyphs::walk_measured(const char* p, size_t size, size_t at, size_t stop, qreal& x) const {
    qreal to = x;
    while (at < stop) {
        const size_t length = gbk_char_length(p + at, size - at);
        const float width = widths_[key(p + at, length)];
        if (width < 0 || is_tab(p + at, length)) break;
        to += width;
        at += length;
    }
    x = to;
    return at;
}

// The glyphs are gathered face by face and drawn as one run per face: no
// layout happens here, only the positions the table gives.
void CharGlyphs::draw(QPainter& painter, const char* p, size_t size, qreal x, QPointF origin) {
    std::vector<QList<quint32>> indexes(faces_.size());
    std::vector<QList<QPointF>> positions(faces_.size());
    for (size_t at = 0; at < size;) {
        const size_t length = gbk_char_length(p + at, size - at);
        const qreal width = advance(p + at, length, x);  // lays the character out if needed
        if (!is_tab(p + at, length)) {
            const Shape shape = shape_list_[static_cast<size_t>(shapes_[key(p + at, length)])];
            if (indexes.size() < faces_.size()) {  // the character brought a face of its own
                indexes.resize(faces_.size());
                positions.resize(faces_.size());
            }
            for (uint32_t g = shape.first; g < shape.first + shape.count; ++g) {
                const Glyph& glyph = glyphs_[g];
                indexes[glyph.face].append(glyph.index);
                positions[glyph.face].append(QPointF(x, 0) + glyph.offset);
            }
        }
        x += width;
        at += length;
    }
    for (size_t face = 0; face < indexes.size(); ++face) {
        if (indexes[face].isEmpty()) continue;
        QGlyphRun run;
        run.setRawFont(faces_[face]);
        run.setGlyphIndexes(indexes[face]);
        run.setPositions(positions[face]);
        painter.drawGlyphRun(origin, run);
    }
}

}  // namespace platform
