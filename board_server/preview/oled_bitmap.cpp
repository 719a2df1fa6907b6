// The preview panel as a board sees it: one on/off cell per board pixel in
// pixel_matrix, four cells to a value in nibble_buffer, and, while the
// character view is shown, the same picture as text in that view.
#include <algorithm>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"

namespace {

// Exactly white is a dark board pixel; every other colour, and a point the
// panel cannot read (0xFFFFFFFF), lights it.
constexpr uint32_t dark_colour = 0x00FFFFFF;

// The last three columns and rows of the board lie outside the panel's
// client area: they stay dark.
constexpr int margin = 3;

// The view shows a lit cell as a blank and a dark one as a mark, so that its
// black text on white reads like the board's picture in negative.
void append_group_to_view(int32_t value) {
    for (int bit = 3; bit >= 0; --bit)
        platform::edit_append_text(debug_view_edit, (value >> bit) & 1 ? " " : "*");
}

}  // namespace

void build_oled_bitmap() {
    // The panel is 128 x 64 by its form; a panel of another size never
    // reaches beyond the two arrays.
    // The panel's size never changes while the program runs: it is read once
    // for the pass and once for each row.
    const int panel_height = oled_preview_panel.height();
    const int height = std::min(panel_height, matrix_rows);
    int n = 1;
    for (int y = 1; y <= height; ++y) {
        const int panel_width = oled_preview_panel.width();
        const int width = std::min(panel_width, matrix_columns);
        for (int x = 1; x <= width; ++x) {
            // The loop counters are the client coordinates: client column 0
            // and row 0 never reach the board.
            const uint32_t colour = platform::panel_get_pixel(oled_preview_panel, x, y);
            int32_t cell = colour == dark_colour ? 0 : 1;
            if (y > panel_height - margin || x > panel_width - margin) cell = 0;
            (*pixel_matrix)(x, y) = cell;
            if (x % 4 != 0 || n > nibble_count) continue;
            const int32_t value = (*pixel_matrix)(x - 3, y) << 3 | (*pixel_matrix)(x - 2, y) << 2 |
                                  (*pixel_matrix)(x - 1, y) << 1 | cell;
            (*nibble_buffer)(n) = value;
            if (debug_view_edit.visible()) append_group_to_view(value);
            ++n;
        }
        if (debug_view_edit.visible()) platform::edit_append_text(debug_view_edit, "\r\n");
    }
}

void on_debug_view_click() {
    if (!debug_view_edit.visible()) {
        debug_view_edit.set_visible(true);
        debug_view_edit.set_width(600);
        debug_view_edit.set_height(400);
        main_window.set_width(1000);
    } else {
        debug_view_edit.set_visible(false);
        main_window.set_width(827);
    }
}
