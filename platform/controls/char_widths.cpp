#include "platform/controls/char_widths.h"

#include "platform/controls/qt_convert.h"

namespace platform {

QFont plain_font(const QFont& font) {
    QFont plain = font;
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return plain;
}

// The width Qt gives the character's text alone: what it decodes to (one
// character, or a replacement character for bytes that are not GBK) and a
// control character's zero width included. Advances are multiples of 1/64
// pixel, which a float holds exactly.
qreal CharWidths::measure(const char* p, size_t length) {
    const float width = static_cast<float>(metrics_.horizontalAdvance(to_qstring(Text(p, length))));
    const auto lead = static_cast<unsigned char>(p[0]);
    if (length == 1) single_[lead] = width;
    else pairs_[lead << 8 | static_cast<unsigned char>(p[1])] = width;
    return width;
}

void CharWidths::walk(const char* p, size_t size, size_t& at, size_t stop, qreal& x) {
    while (at < stop) {
        at = walk_measured(p, size, at, stop, x);
        if (at < stop) {  // a tab or a character not measured yet
            const size_t length = gbk_char_length(p + at, size - at);
            x += advance(p + at, length, x);
            at += length;
        }
    }
}

// The walk over characters already measured, up to a tab or one that is
// not: a loop without calls, so that the sum stays in a register.
size_t CharWidths::walk_measured(const char* p, size_t size, size_t at, size_t stop, qreal& x) const {
    qreal to = x;
    while (at < stop) {
        const size_t length = gbk_char_length(p + at, size - at);
        const auto lead = static_cast<unsigned char>(p[at]);
        const float width = length == 1 ? single_[lead] : pairs_[lead << 8 | static_cast<unsigned char>(p[at + 1])];
        if (width < 0 || (length == 1 && lead == '\t')) break;
        to += width;
        at += length;
    }
    x = to;
    return at;
}

}  // namespace platform
