// CommonDlg: the standard open-file and font dialogs (no window of its own).
#pragma once

#include "platform/controls/control.h"

namespace platform {

class CommonDlg : public Control {
public:
    CommonDlg();
    ~CommonDlg() override;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace platform
