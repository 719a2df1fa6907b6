// The form description: the window's settings, one entry per control and
// the event bindings. The runtime builds the window from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

class Control;
class Server;
class Window;

enum class ControlKind { EditBox, DrawPanel, GroupBox, Label, Button, ComboBox, CommonDlg, Server, TransLabel };

enum class Event { created, clicked, content_changed, item_selected, data_arrived, client_entered, client_left };

// As a background colour: the system's button face; as the drawing panel's
// text background: transparent.
constexpr uint32_t default_color = 0xFF000000;

enum class ScrollBars { none, horizontal, vertical, both };

struct FontSpec {
    bool named = false;       // false: the system's default GUI font
    std::string face;         // UTF-8; empty: the system picks the face
    int pixel_height = 0;     // character height in pixels (without internal leading)
    int weight = 400;
};

FontSpec font(const char* face_utf8, int pixel_height);

struct ControlEntry {
    Control* control = nullptr;  // the typed handle (nullptr for a server)
    Server* server = nullptr;
    std::string name;
    ControlKind kind = ControlKind::Label;
    std::string container;    // "main_window" or a group box's name
    int x = 0, y = 0, width = 0, height = 0;
    bool shown = true;
    int tab = 0;              // place in the tab order; 0: never takes the focus by Tab
    std::string caption;      // UTF-8: caption, or a text box's content at load
    std::vector<std::string> items;  // UTF-8 combo items
    int selection = -1;
    uint32_t back_color = default_color;
    uint32_t text_color = 0x00000000;
    uint32_t text_back_color = default_color;
    FontSpec font;
    bool multi_line = false;
    bool read_only = false;
    ScrollBars scroll_bars = ScrollBars::none;
    bool drop_down_list = false;  // combo: a list without an edit field
    int picture_mode = 0;         // drawing panel
    int port = 0;                 // server
    int dialog_kind = 0;          // common dialog: 0 open file, 2 font
    std::string default_extension;  // open-file dialog
};

struct EventBinding {
    std::string control;
    Event event;
    Handler handler;
};

struct FormDescription {
    Window* window = nullptr;
    std::string name;     // "main_window"
    std::string caption;  // UTF-8
    int width = 0, height = 0;  // outer size at creation
    std::vector<ControlEntry> controls;
    // Controls brought to the top of their container after the build, in order.
    std::vector<std::string> raised;
    std::vector<EventBinding> bindings;
};

}  // namespace platform
