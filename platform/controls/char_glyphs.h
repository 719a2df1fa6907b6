// CharGlyphs: every GBK character of one font as it is drawn on its own,
// each laid out once: its advance, and its glyphs with the faces they come
// from. The log view places each character at the sum of the advances
// before it and draws its glyphs there, so x positions in a megabyte line
// come from a walk over this table instead of laying out the whole line,
// and what is drawn is always exactly where the walk says.
//
// Laid out in a run, a character may look different: punctuation beside a
// character from a fallback face may be taken from that face too. Drawing
// every character as it is on its own keeps the table and the drawing one.
// Internal to platform/.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace platform {

// Length of the GBK character at `p`, `left` >= 1 bytes being there: a lead
// byte 0x81..0xFE followed by a trail byte 0x40..0xFE (not 0x7F) is one
// character; any other byte is one. The GBK decoder reads bytes the same
// way, so this is how a board's text, valid or not, falls into characters.
inline bool is_lead_byte(unsigned char byte) { return byte >= 0x81 && byte != 0xFF; }

inline size_t gbk_char_length(const char* p, size_t left) {
    if (!is_lead_byte(static_cast<unsigned char>(p[0])) || left < 2) return 1;
    const auto trail = static_cast<unsigned char>(p[1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

// True when the last character of `size` bytes at `p` is a lead byte
// without its trail: the decoder shows it as U+FFFD when more text
// follows, and shows nothing for it at the end of what it is given.
bool ends_in_lone_lead(const char* p, size_t size);

// The character that `length` bytes at `p` show within a line: what the
// decoder makes of them, U+FFFD for a lead byte without its trail.
QString shown_char(const char* p, size_t length);

// `font` as the log draws it: no kerning, and no shaping where the script
// does not need it (Latin, Han and the rest of GBK), so that a text's width
// is the sum of its characters' widths.
QFont plain_font(const QFont& font);

class CharGlyphs {
public:
    // Tabs reach the next multiple of this from the start of the line, as
    // in a plain text box.
    static constexpr qreal tab_stop = 80;

    explicit CharGlyphs(const QFont& font) : font_(plain_font(font)), widths_(1 << 16, -1.0f), shapes_(1 << 16, -1) {}

    // Advance of the character of `length` (1 or 2) bytes at `p` when it
    // starts at `x` from the start of its line.
    qreal advance(const char* p, size_t length, qreal x) {
        if (is_tab(p, length)) return tab_stop - std::fmod(x, tab_stop);
        const float width = widths_[key(p, length)];
        return width >= 0 ? width : widths_[lay_out(p, length)];
    }

    // Walks the characters from `at` on while they start before `stop`,
    // adding their advances to `x`: `size` bytes are at `p`, so the last
    // character may end after `stop`.
    void walk(const char* p, size_t size, size_t& at, size_t stop, qreal& x);

    // Draws the whole characters of `size` bytes at `p`, the first starting
    // at `x` in its line, in the painter's pen; `origin` is where the line
    // starts on its baseline. Tabs draw nothing.
    void draw(QPainter& painter, const char* p, size_t size, qreal x, QPointF origin);

private:
    struct Glyph {
        uint32_t face;   // in faces_
        uint32_t index;  // in that face
        QPointF offset;  // from the character's start on the baseline
    };
    struct Shape {
        uint32_t first, count;  // in glyphs_
    };

    static bool is_tab(const char* p, size_t length) { return length == 1 && p[0] == '\t'; }
    // One slot per character: a single byte by its value, a pair by
    // lead << 8 | trail (leads are 0x81 and above, so the two never meet).
    static size_t key(const char* p, size_t length) {
        const auto lead = static_cast<unsigned char>(p[0]);
        return length == 1 ? lead : lead << 8 | static_cast<unsigned char>(p[1]);
    }
    // Lays out the character and fills its slot; returns the slot.
    size_t lay_out(const char* p, size_t length);
    uint32_t face_of(const QRawFont& face);
    size_t walk_measured(const char* p, size_t size, size_t at, size_t stop, qreal& x) const;

    QFont font_;
    std::vector<float> widths_;    // by key; -1 until laid out
    std::vector<int32_t> shapes_;  // by key: index in shape_list_, -1 until laid out
    std::vector<Shape> shape_list_;
    std::vector<Glyph> glyphs_;
    std::vector<QRawFont> faces_;
};

}  // namespace platform
