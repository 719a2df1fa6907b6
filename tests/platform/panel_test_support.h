// Helpers for tests of the drawing panel: reading its pixels as a grid,
// finding what is not background, and picture files made in memory.
#pragma once

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/controls/draw_panel.h"
#include "platform/controls/window.h"
#include "platform/form.h"
#include "platform/runtime.h"

namespace panel_test {

constexpr int client_width = 126;
constexpr int client_height = 62;
constexpr uint32_t white = 0x00FFFFFF;

// The client pixels as panel_get_pixel reads them, row by row.
struct Grid {
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * client_width + x)]; }
    bool operator==(const Grid& other) const { return pixels == other.pixels; }
};

inline Grid read_pixels(const platform::DrawPanel& panel) {
    Grid grid;
    grid.pixels.reserve(client_width * client_height);
    for (int y = 0; y < client_height; ++y)
        for (int x = 0; x < client_width; ++x) grid.pixels.push_back(platform::panel_get_pixel(panel, x, y));
    return grid;
}

// Bounding box of the pixels that differ from `background` (null: none).
inline QRect ink_bounds(const Grid& grid, uint32_t background = white) {
    QRect box;
    for (int y = 0; y < client_height; ++y)
        for (int x = 0; x < client_width; ++x)
            if (grid.at(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

// Pixels that differ from `background` inside `area`.
inline int ink_count(const Grid& grid, const QRect& area, uint32_t background = white) {
    int count = 0;
    const QRect r = area & QRect(0, 0, client_width, client_height);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) count += grid.at(x, y) != background;
    return count;
}

// Runs everything posted so far, the panel's repaints included.
inline void settle() { QCoreApplication::processEvents(); }

// 0x00BBGGRR of a QColor, as the panel reports colours.
inline uint32_t bgr(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

inline QImage solid_image(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The image as a file of the given format ("PNG", "BMP", "ICO").
inline platform::Bytes encode(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) return {};
    return platform::Bytes(data.constData(), static_cast<size_t>(data.size()));
}

// The runtime's application set-up (style, the font substitutes for the
// form's faces) through a form without controls, for tests that build
// single controls. Once per process.
inline void init_bare_runtime() {
    static platform::Window window;
    static const platform::FormDescription form = [] {
        platform::FormDescription f;
        f.window = &window;
        f.name = "test_window";
        return f;
    }();
    static const bool done = (platform::init_runtime(form), true);
    (void)done;
}

// The form's preview panel settings.
inline platform::ControlEntry panel_entry() {
    platform::ControlEntry entry;
    entry.name = "oled_preview_panel";
    entry.kind = platform::ControlKind::DrawPanel;
    entry.x = 16;
    entry.y = 19;
    entry.width = 128;
    entry.height = 64;
    entry.back_color = 0x00FFFFFF;
    entry.text_color = 0x00FF8800;
    entry.text_back_color = platform::default_color;
    entry.font = platform::font("新宋体", 14);
    entry.picture_mode = 0;
    return entry;
}

}  // namespace panel_test
