// The window and its 30 controls, as typed handles named as in the form.
#pragma once

#include "platform/controls/button.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/common_dialog.h"
#include "platform/controls/draw_panel.h"
#include "platform/controls/edit_box.h"
#include "platform/controls/label.h"
#include "platform/controls/window.h"
#include "platform/tcp_server.h"

extern platform::Window main_window;

extern platform::Label local_ip_label;
extern platform::ComboBox local_ip_combo;
extern platform::Label port_label;
extern platform::EditBox port_edit;
extern platform::Button server_toggle_button;
extern platform::Label server_lamp_label;
// Unlike the other handles, this one goes into an entry's server field with a null control
// pointer, and the form never shows it.
extern platform::Server tcp_server;
extern platform::GroupBox picture_text_group;
extern platform::Button abort_send_button;
extern platform::Button debug_view_button;
extern platform::GroupBox test_group;
// Hidden by the form; on_debug_view_click shows and resizes it, and build_oled_bitmap appends its
// character picture only while it is visible.
extern platform::EditBox debug_view_edit;
extern platform::TransLabel display_mode_label;
extern platform::ComboBox display_mode_combo;
extern platform::GroupBox preview_group;
// Sized 128 x 64 by the form, the same as matrix_columns by matrix_rows.
extern platform::DrawPanel oled_preview_panel;
extern platform::Button clear_preview_button;
extern platform::Button send_picture_button;
extern platform::Button select_picture_button;
extern platform::CommonDlg picture_dialog;
extern platform::Button font_button;
extern platform::CommonDlg font_dialog;
extern platform::EditBox text_input_edit;
extern platform::EditBox log_edit;
extern platform::Label client_label;
// Starts empty; make_sender_the_target leaves the latest board's address as its only item, and
// sends go to its content.
extern platform::ComboBox client_combo;
extern platform::Button disconnect_button;
extern platform::Button clear_log_button;
extern platform::EditBox send_text_edit;
extern platform::Button send_text_button;
