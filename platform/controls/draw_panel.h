// DrawPanel: a drawing panel, 128 x 64 pixels outside with a one-pixel
// border, whose 126 x 62 client area holds a background colour, an optional
// picture and text drawn into it.
//
// The client area is a surface that is what the screen shows: drawing goes
// into it at once, the widget copies it out when it paints, and pixels are
// read from it. The surface and every property live under a lock, so any
// thread may read a pixel or a property without waiting for the GUI thread.
// Drawing and repaints normally run on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/controls/control.h"

namespace platform {

class DrawPanel : public Control {
public:
    DrawPanel();
    ~DrawPanel() override;

    // DrawPanel.back_color: 0x00BBGGRR, used from the next background fill on.
    uint32_t back_color() const;
    void set_back_color(uint32_t color);

    // DrawPanel.picture: the bytes of a picture file as written; empty for
    // none. A write takes them over, forgets the decoded picture and asks for
    // a repaint of the whole panel, every time, also for the same bytes. The
    // bytes are decoded at the first background fill that needs them and
    // dropped then: the panel keeps the decoded picture alone (or none), and
    // the property reads empty from then on.
    Bytes picture() const;
    void set_picture(Bytes bytes);

    // DrawPanel.picture_mode: 0 top-left, 1 tiled, 2 centred. A write is
    // clamped to 0..2 and asks for a repaint only when the mode changes.
    int picture_mode() const;
    void set_picture_mode(int mode);

    // DrawPanel.font members: face name (name_text) and size in points. Each write
    // changes that member alone; the new font is used from the next text
    // drawing on and nothing is redrawn.
    void set_font_name(const Text& face);
    void set_font_size_points(int points);
    Text font_name() const;
    int font_pixel_height() const;

    // Colour of the cells behind drawn text (0x00BBGGRR); 0xFF000000
    // leaves them unfilled.
    void set_text_back_color(uint32_t color);

    // Where text without a given position starts (client pixels).
    int text_x() const;
    int text_y() const;

    // No off-screen copy of the drawing is kept: a repaint shows background
    // and picture only.

    // Repaints done since the panel was built (diagnostics and tests).
    int repaint_count() const;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    void detach() override;

    struct State;

private:
    friend void panel_clear(DrawPanel&, std::optional<int>, std::optional<int>, std::optional<int>,
                            std::optional<int>);
    friend void panel_write_at(DrawPanel&, std::optional<int>, std::optional<int>, const Text&);
    friend uint32_t panel_get_pixel(const DrawPanel&, int, int);
    std::shared_ptr<State> state_;
};

// Fills a rectangle of the client area with the background colour and the
// picture in its mode, and makes its top-left corner the text position.
// Omitted x and y are the client area's left and top; omitted width and
// height reach to its right and bottom edge. Clipped to the client area.
void panel_clear(DrawPanel& panel, std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt,
                 std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

// Draws the text in the panel's font and colours; omitted x and y come from
// the text position, which drawing leaves as it is. Lines break at CR, LF
// and CR LF; each line starts at x, the next one line height + 2 lower.
void panel_write_at(DrawPanel& panel, std::optional<int> x, std::optional<int> y, const Text& value);

// The colour 0x00BBGGRR of the client pixel at (x, y), as the panel shows
// it now; 0xFFFFFFFF outside the client area or when the panel has no
// window. Safe from any thread; never waits for the GUI thread.
uint32_t panel_get_pixel(const DrawPanel& panel, int x, int y);

}  // namespace platform
