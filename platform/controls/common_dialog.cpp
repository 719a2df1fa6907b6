#include "platform/controls/common_dialog.h"

namespace platform {

struct CommonDlg::Impl {};

CommonDlg::CommonDlg() : impl_(new Impl) {}
CommonDlg::~CommonDlg() { delete impl_; }

QWidget* CommonDlg::build(const ControlEntry& entry, QWidget*) {
    adopt(entry, nullptr);
    return nullptr;
}

}  // namespace platform
