// CommonDlg: the standard open-file dialog (kind 0) and font dialog (kind 2).
// The control has no window of its own; dialog_open shows the dialog
// modally over the window that holds the control.
#pragma once

#include <functional>

#include "platform/controls/control.h"

class QDialog;

namespace platform {

class CommonDlg : public Control {
public:
    CommonDlg();
    ~CommonDlg() override;

    // CommonDlg.kind: 0 open file, 2 font.
    int kind() const;
    // CommonDlg.file_name: full path of the file chosen last ("" before).
    // Paths and faces are names (name_text): GBK, with any character
    // outside GBK kept, so read_picture_file opens exactly the chosen file.
    Text file_name() const;
    // CommonDlg.font_name and font_size: face and whole points of the font
    // confirmed last ("" and 0 before).
    Text font_name() const;
    int font_size() const;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    void detach() override;

    struct Impl;

private:
    friend bool dialog_open(CommonDlg& dialog);
    Impl* impl_;
};

// Shows the dialog modally (GUI thread only). True when the operator
// confirmed, the choice then readable from the dialog's properties; false
// when cancelled, with nothing changed.
bool dialog_open(CommonDlg& dialog);

// Test hook: while set, every dialog_open calls the driver once its dialog
// is shown (inside the modal loop). The driver may fill the dialog; it
// returning true accepts the dialog, false cancels it. A dialog that refuses
// to accept is cancelled. Pass an empty function to remove the driver.
using DialogDriver = std::function<bool(CommonDlg& control, QDialog& dialog)>;
void set_dialog_driver_for_testing(DialogDriver driver);

}  // namespace platform
