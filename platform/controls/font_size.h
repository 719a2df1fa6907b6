// Font sizes between points and pixels at the screen's vertical dots per inch.
#pragma once

namespace platform {

// The screen's vertical dots per inch (96 when no screen is known).
int screen_dpi();

// Height in pixels of a size in points: p x dpi / 72, halves away from zero.
int points_to_pixels(int points);

// Size in points of a height in pixels: |h| x 72 / dpi, halves away from zero.
int pixels_to_points(int pixels);

}  // namespace platform
