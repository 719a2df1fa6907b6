// CharWidths: the advance of every GBK character in one font, each measured
// once. The log view draws its text without shaping and kerning (see
// plain_font), so a run of its text is exactly as wide as the sum of its
// characters' advances: x positions in a megabyte line come from a walk
// over this table instead of shaping the whole line. Internal to platform/.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace platform {

// Length of the GBK character at `p`, `left` >= 1 bytes being there: a lead
// byte 0x81..0xFE followed by a trail byte 0x40..0xFE (not 0x7F) is one
// character; any other byte is one.
inline size_t gbk_char_length(const char* p, size_t left) {
    const auto lead = static_cast<unsigned char>(p[0]);
    if (lead < 0x81 || lead == 0xFF || left < 2) return 1;
    const auto trail = static_cast<unsigned char>(p[1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

// `font` as the log draws it: no kerning, and no shaping where the script
// does not need it (Latin, Han and the rest of GBK), so that a text's width
// is the sum of its characters' widths.
QFont plain_font(const QFont& font);

class CharWidths {
public:
    // Tabs reach the next multiple of this from the start of the line, as
    // in a plain text box.
    static constexpr qreal tab_stop = 80;

    explicit CharWidths(const QFont& font) : metrics_(plain_font(font)), pairs_(1 << 16, -1.0f) { single_.fill(-1); }

    // Advance of the character of `length` (1 or 2) bytes at `p` when it
    // starts at `x` from the start of its line.
    qreal advance(const char* p, size_t length, qreal x) {
        const auto lead = static_cast<unsigned char>(p[0]);
        if (length == 1 && lead == '\t') return tab_stop - std::fmod(x, tab_stop);
        const float width = length == 1 ? single_[lead] : pairs_[lead << 8 | static_cast<unsigned char>(p[1])];
        return width >= 0 ? width : measure(p, length);
    }

    // Walks the characters from `at` on while they start before `stop`,
    // adding their advances to `x`: `size` bytes are at `p`, so the last
    // character may end after `stop`.
    void walk(const char* p, size_t size, size_t& at, size_t stop, qreal& x);

private:
    qreal measure(const char* p, size_t length);
    size_t walk_measured(const char* p, size_t size, size_t at, size_t stop, qreal& x) const;

    QFontMetricsF metrics_;
    std::array<float, 256> single_;   // by byte; -1 until measured
    std::vector<float> pairs_;        // by lead << 8 | trail; -1 until measured
};

}  // namespace platform
