// The operator's handlers that compose the preview panel: typed text, font,
// background picture, display mode and clearing. They keep no state of
// their own; the panel and the text box hold everything.
#include "board_server/form/controls.h"
#include "board_server/handlers.h"
#include "platform/files.h"

using platform::Bytes;
using platform::Text;

namespace {

// The integer as its four bytes, least significant first.
Bytes int_bytes(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                 static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

}  // namespace

// Clears the whole panel to background and picture, then draws the whole
// text of the text box from the top-left corner.
void render_text_to_preview() {
    platform::panel_clear(oled_preview_panel);
    const Text text = text_input_edit.content();
    platform::panel_write_at(oled_preview_panel, std::nullopt, std::nullopt, text);
}

// Every change of the text redraws the preview from scratch.
void on_text_input_changed() { render_text_to_preview(); }

// Face and size of the confirmed font go to the text box and to the panel;
// the preview keeps its drawing until the text changes next.
void on_font_button_click() {
    if (!platform::dialog_open(font_dialog)) return;
    text_input_edit.set_font_name(font_dialog.font_name());
    text_input_edit.set_font_size_points(font_dialog.font_size());
    oled_preview_panel.set_font_name(font_dialog.font_name());
    oled_preview_panel.set_font_size_points(font_dialog.font_size());
}

// The chosen file becomes the panel's picture, centred. The mode is set
// first, so it is centred also when the file cannot be read. A file that
// does not start as a picture is not read past its first bytes (it would be
// no picture anyway); the panel takes the bytes over and lets them go once
// it has decoded them.
void on_select_picture_click() {
    if (!platform::dialog_open(picture_dialog)) return;
    oled_preview_panel.set_picture_mode(2);
    const Text path = picture_dialog.file_name();
    oled_preview_panel.set_picture(platform::read_picture_file(path));
}

// The items stand in mode order: the picked item's index is the mode.
void on_display_mode_changed() { oled_preview_panel.set_picture_mode(display_mode_combo.selection()); }

// Blanks the panel and replaces its picture by the integer 0 (four bytes,
// no picture): the repaint that follows shows the background colour alone.
void on_clear_preview_click() {
    platform::panel_clear(oled_preview_panel, 0, 0, 128, 64);
    oled_preview_panel.set_picture(int_bytes(0));
}
