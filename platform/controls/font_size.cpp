#include "platform/controls/font_size.h"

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
    return static_cast<int>(std::lround(std::abs(pixels) * 72.0 / screen_dpi()));
}

}  // namespace platform
