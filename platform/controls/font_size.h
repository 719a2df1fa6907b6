// Font sizes between points and pixels at the screen's vertical dots per inch.
#pragma once

class QFont;

namespace platform {

// The screen's vertical dots per inch (96 when no screen is known).
int screen_dpi();

// Height in pixels of a size in points: p x dpi / 72, halves away from zero.
int points_to_pixels(int points);

// Size in points of a height in pixels: |h| x 72 / dpi, halves away from zero.
int pixels_to_points(int pixels);

// Height in pixels of a fractional point size: p x dpi / 72, halves away
// from zero (10.5 points at 96 dots per inch are 14 pixels).
int point_size_to_pixels(double points);

// Size in whole points of a chosen font: its pixel height (given, or from
// its point size at the screen's dpi) converted by pixels_to_points, so a
// font 14 pixels high at 96 dots per inch gives 11 points.
int font_points(const QFont& font);

}  // namespace platform
