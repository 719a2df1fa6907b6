// Drawing into the drawing panel's client surface: the background fill with
// the picture in its placement mode, and multi-line text. Internal to
// platform/; the caller holds whatever lock guards the surface.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <cstdint>

#include "platform/text.h"

namespace platform::panel {

// Client area of the 128 x 64 panel inside its one-pixel border.
constexpr int client_width = 126;
constexpr int client_height = 62;

// Value of a colour that stands for "transparent" as a text background.
constexpr uint32_t transparent = 0xFF000000;

// Where a picture of the given natural size lands in the centred mode: the
// natural size centred when it fits; otherwise shrunk keeping the aspect
// ratio (never enlarged) and centred. All halvings truncate toward zero.
QRect centred_placement(int picture_width, int picture_height, int area_width, int area_height);

// What the background fill needs: the colour, the decoded picture (null for
// none) and the placement mode 0, 1 or 2. `scaled`, when given, caches the
// picture at its centred size between fills; it belongs to the same picture.
struct Background {
    uint32_t back_color = 0x00FFFFFF;
    const QImage* picture = nullptr;
    int mode = 0;
    QImage* scaled = nullptr;
};

// Fills `area` (clipped to the surface) with the background colour and the
// picture in its mode. In modes 0 and 2 only the part outside the picture
// gets the colour; the picture is drawn over what is there, so its
// transparent pixels keep what the surface showed before. In mode 1 the tiles
// that meet the area are drawn and nothing is filled.
void fill_background(QImage& surface, const QRect& area, const Background& background);

struct TextStyle {
    QFont font;
    uint32_t color = 0;
    uint32_t back_color = transparent;  // transparent: cells not filled
};

// Draws the text from (x, y): lines cut at CR and at LF (an LF right after
// a CR belongs to the same break), each line's top-left at (x, y), then
// y += line height + 2. An empty line draws nothing and advances by the
// height of "W". No wrapping, no tab expansion, no smoothing; clipped to
// the surface.
void draw_text(QImage& surface, int x, int y, const TextStyle& style, const Text& text);

}  // namespace platform::panel
