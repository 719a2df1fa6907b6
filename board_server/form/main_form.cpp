/*
 * Builds the main window's description: one entry per handle in controls.h with name, kind,
 * container, position, size and tab number, then captions, colours, fonts and defaults, then the
 * event bindings. add appends the common fields and returns the entry, so the caller can set the
 * rest. A container is named by its entry's name, and each container is added before the controls
 * that name it. main_form runs build_form once and keeps the result.
 */
#include "board_server/form/main_form.h"

#include "board_server/form/controls.h"

using platform::ControlEntry;
using platform::ControlKind;
using platform::ScrollBars;

namespace {

// The window's own name and, through W, the container of every control placed directly on the
// window.
const char* const window_name = "main_window";

// Fields not set here keep ControlEntry's defaults. Each caller sets its extra fields right after
// the call and before the next add, so no reference is held across a later push_back.
ControlEntry& add(platform::FormDescription& form, platform::Control* control, const char* name,
                  ControlKind kind, const char* container, int x, int y,
                  int width, int height, int tab) {
    ControlEntry entry;
    entry.control = control;
    entry.name = name;
    entry.kind = kind;
    entry.container = container;
    entry.x = x;
    entry.y = y;
    entry.width = width;
    entry.height = height;
    entry.tab = tab;
    form.controls.push_back(entry);
    return form.controls.back();
}

platform::FormDescription build_form() {
    platform::FormDescription f;
    f.window = &main_window;
    f.name = window_name;
    f.caption = "电子信息板|服务器--tervik";
    f.width = 945;
    f.height = 454;

    const char* W = window_name;
    // Labels, groups, the server and both dialogs take tab 0; the other controls take 1 to 18,
    // each number once.
    auto& local_ip = add(f, &local_ip_label, "local_ip_label", ControlKind::Label, W, 8, 8, 104, 16, 0);
    local_ip.caption = "本地主机IP地址";
    add(f, &local_ip_combo, "local_ip_combo", ControlKind::ComboBox, W, 8, 32, 168, 20, 1);
    auto& port = add(f, &port_label, "port_label", ControlKind::Label, W, 8, 64, 104, 16, 0);
    port.caption = "本地主机端口";
    // Starts at 8080, the port given to the server entry below; on_port_changed moves the listener
    // on every change of this text.
    auto& port_box = add(f, &port_edit, "port_edit", ControlKind::EditBox, W, 95, 59, 80, 24, 2);
    port_box.caption = "8080";
    auto& toggle = add(f, &server_toggle_button, "server_toggle_button", ControlKind::Button, W, 192, 32, 104, 24, 3);
    toggle.caption = "启动服务器";
    auto& lamp = add(f, &server_lamp_label, "server_lamp_label", ControlKind::Label, W, 192, 64, 24, 24, 0);
    // The same grey as lamp_off in operator_controls.cpp, matching server_enabled's initial 0.
    lamp.back_color = 0x00C0C0C0;
    auto& server = add(f, nullptr, "tcp_server", ControlKind::Server, W, 160, 0, 24, 24, 0);
    server.server = &tcp_server;
    server.shown = false;
    server.port = 8080;
    auto& picture_group = add(f, &picture_text_group, "picture_text_group", ControlKind::GroupBox, W, 8, 96, 312, 320, 0);
    picture_group.caption = "图片/文字";
    picture_group.back_color = 0x00FFEAD5;
    auto& abort = add(f, &abort_send_button, "abort_send_button", ControlKind::Button, W, 181, 227, 128, 32, 16);
    abort.caption = "中断发送";
    auto& debug = add(f, &debug_view_button, "debug_view_button", ControlKind::Button, W, 196, 310, 112, 32, 17);
    debug.caption = "输出调试";
    auto& tests = add(f, &test_group, "test_group", ControlKind::GroupBox, W, 328, 8, 488, 408, 0);
    tests.caption = "测试";
    tests.back_color = 0x00E8FFE8;
    // Starts hidden at 592 x 32; on_debug_view_click shows it at 600 x 400 and widens the window
    // to 1000.
    auto& view = add(f, &debug_view_edit, "debug_view_edit", ControlKind::EditBox, W, 336, 8, 592, 32, 18);
    view.shown = false;
    view.multi_line = true;
    view.scroll_bars = ScrollBars::both;
    view.font = platform::font("", 7);

    const char* P = "picture_text_group";
    auto& mode_label = add(f, &display_mode_label, "display_mode_label", ControlKind::TransLabel, P, 8, 18, 80, 24, 0);
    mode_label.caption = "显示方式";
    auto& mode = add(f, &display_mode_combo, "display_mode_combo", ControlKind::ComboBox, P, 64, 21, 88, 20, 13);
    mode.drop_down_list = true;
    mode.items = {"左上显示", "平铺显示", "居中显示--默认"};
    mode.selection = 0;
    auto& preview = add(f, &preview_group, "preview_group", ControlKind::GroupBox, P, 8, 50, 160, 118, 0);
    preview.caption = "OLED显示预览";
    preview.back_color = 0x00808000;
    preview.font = platform::font("宋体", 13);
    // Named inside preview_group. Its white background equals build_oled_bitmap's dark_colour, so
    // a cleared panel gives an all-dark board picture.
    auto& panel = add(f, &oled_preview_panel, "oled_preview_panel", ControlKind::DrawPanel, "preview_group", 16, 19, 128, 64, 0);
    panel.back_color = 0x00FFFFFF;
    panel.text_color = 0x00FF8800;
    panel.text_back_color = platform::default_color;
    panel.font = platform::font("新宋体", 14);
    panel.picture_mode = 0;
    auto& clear = add(f, &clear_preview_button, "clear_preview_button", ControlKind::Button, P, 72, 139, 80, 24, 14);
    clear.caption = "清空OLED界面";
    auto& send_picture = add(f, &send_picture_button, "send_picture_button", ControlKind::Button, P, 173, 88, 128, 32, 11);
    send_picture.caption = "发送到客户端";
    auto& select = add(f, &select_picture_button, "select_picture_button", ControlKind::Button, P, 16, 180, 128, 32, 10);
    select.caption = "选择图片";
    auto& open_dialog = add(f, &picture_dialog, "picture_dialog", ControlKind::CommonDlg, P, 152, 180, 32, 32, 0);
    open_dialog.shown = false;
    open_dialog.dialog_kind = 0;
    open_dialog.default_extension = "*.ico";
    auto& fonts = add(f, &font_button, "font_button", ControlKind::Button, P, 16, 216, 128, 32, 15);
    fonts.caption = "字体选择";
    auto& font_dlg = add(f, &font_dialog, "font_dialog", ControlKind::CommonDlg, P, 152, 216, 32, 32, 0);
    font_dlg.shown = false;
    font_dlg.dialog_kind = 2;
    auto& text_input = add(f, &text_input_edit, "text_input_edit", ControlKind::EditBox, P, 8, 256, 296, 48, 9);
    text_input.multi_line = true;
    text_input.font = platform::font("宋体", 14);

    const char* T = "test_group";
    // on_data_arrived appends one log_line per received text; on_clear_log_click empties it.
    auto& log = add(f, &log_edit, "log_edit", ControlKind::EditBox, T, 16, 32, 464, 272, 8);
    log.multi_line = true;
    log.read_only = true;
    log.scroll_bars = ScrollBars::both;
    auto& client = add(f, &client_label, "client_label", ControlKind::Label, T, 16, 312, 48, 24, 0);
    client.caption = "客户端";
    client.back_color = 0x00FFFFFF;
    add(f, &client_combo, "client_combo", ControlKind::ComboBox, T, 64, 314, 304, 20, 7);
    auto& disconnect = add(f, &disconnect_button, "disconnect_button", ControlKind::Button, T, 376, 312, 48, 24, 6);
    disconnect.caption = "断开";
    auto& clear_log = add(f, &clear_log_button, "clear_log_button", ControlKind::Button, T, 432, 312, 48, 24, 12);
    clear_log.caption = "清除";
    auto& send_box = add(f, &send_text_edit, "send_text_edit", ControlKind::EditBox, T, 16, 344, 408, 48, 4);
    send_box.multi_line = true;
    send_box.scroll_bars = ScrollBars::vertical;
    auto& send = add(f, &send_text_button, "send_text_button", ControlKind::Button, T, 432, 344, 48, 48, 5);
    send.caption = "发送";

    // The transparent label lies over the left end of the mode list.
    f.raised = {"display_mode_label"};
    // Taken last, after every entry the bindings name has been added.
    f.bindings = main_form_bindings();
    return f;
}

}  // namespace

// The function-local static is initialised once, even under concurrent first calls, and the
// reference stays valid until exit.
const platform::FormDescription& main_form() {
    static const platform::FormDescription form = build_form();
    return form;
}
