/*
 * Converts font sizes between points and pixels at the primary screen's vertical logical dpi,
 * using 96 when there is no screen or its reading rounds to zero or below.
 */
#include "platform/controls/font_size.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

namespace platform {

int screen_dpi() {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
        if (dpi > 0) return dpi;
    }
    return 96;
}

int points_to_pixels(int points) {
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(points * static_cast<double>(screen_dpi()) / 72.0));
}

int pixels_to_points(int pixels) {
    // The sign is dropped: a height of -14 at 96 dots per inch gives 11 points, as 14 does.
    return static_cast<int>(std::lround(std::abs(pixels) * 72.0 / screen_dpi()));
}

int point_size_to_pixels(double points) {
    return static_cast<int>(std::lround(points * screen_dpi() / 72.0));
}

int font_points(const QFont& font) {
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : point_size_to_pixels(font.pointSizeF());
    return pixels_to_points(pixels);
}

}  // namespace platform
