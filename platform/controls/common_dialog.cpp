#include "platform/controls/common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPointer>
#include <QTimer>

#include "platform/controls/font_size.h"
#include "platform/controls/qt_convert.h"

namespace platform {

struct CommonDlg::Impl {
    // Guarded by the control's mutex.
    int kind = 0;
    Text file_name;
    Text font_name;
    int font_size = 0;

    // GUI thread only.
    QPointer<QWidget> owner;  // the window the dialog is modal over
    QFont last_font;
    bool has_last_font = false;
};

namespace {

DialogDriver& driver() {
    static DialogDriver instance;
    return instance;
}

// Runs the dialog's modal loop; a test driver, when set, acts on the shown
// dialog from inside that loop.
int run_modal(CommonDlg& control, QDialog& dialog) {
    if (driver()) {
        QTimer::singleShot(0, &dialog, [&control, &dialog] {
            const bool accept = driver()(control, dialog);
            if (!dialog.isVisible()) return;  // the driver closed it itself
            if (accept) dialog.accept();
            if (dialog.isVisible()) dialog.reject();  // cancelled, or the dialog refused
        });
    }
    return dialog.exec();
}

}  // namespace

void set_dialog_driver_for_testing(DialogDriver d) { driver() = std::move(d); }

CommonDlg::CommonDlg() : impl_(new Impl) {}
CommonDlg::~CommonDlg() { delete impl_; }

int CommonDlg::kind() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->kind;
}

Text CommonDlg::file_name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->file_name;
}

Text CommonDlg::font_name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->font_name;
}

int CommonDlg::font_size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->font_size;
}

QWidget* CommonDlg::build(const ControlEntry& entry, QWidget* parent) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->kind = entry.dialog_kind;
        impl_->file_name.clear();
        impl_->font_name.clear();
        impl_->font_size = 0;
    }
    impl_->owner = parent ? parent->window() : nullptr;
    impl_->last_font = QFont();
    impl_->has_last_font = false;
    // The form's default extension ("*.ico") is not applied: the dialog
    // opens existing files only, and a typed name must open exactly that
    // file, whatever its extension or none.
    adopt(entry, nullptr);
    return nullptr;
}

void CommonDlg::detach() {
    Control::detach();
    impl_->owner = nullptr;
}

namespace {

// Open-file dialog: every file listed, an existing file required; it starts
// in the folder of the file chosen last, with that file's name in the box.
bool open_file(CommonDlg& control, CommonDlg::Impl& d, std::mutex& mutex) {
    Text last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = d.file_name;
    }
    QFileDialog dialog(d.owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!last.empty()) {
        const QFileInfo info(name_to_qstring(last));
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (run_modal(control, dialog) != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    const QString path = QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath());
    std::lock_guard<std::mutex> lock(mutex);
    d.file_name = name_from_qstring(path);
    return true;
}

// Font dialog: opens on the font confirmed last (the first time on the
// application's default font); face and size in points are kept.
bool choose_font(CommonDlg& control, CommonDlg::Impl& d, std::mutex& mutex) {
    QFontDialog dialog(d.owner);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (d.has_last_font) dialog.setCurrentFont(d.last_font);
    if (run_modal(control, dialog) != QDialog::Accepted) return false;
    const QFont chosen = dialog.selectedFont();
    d.last_font = chosen;
    d.has_last_font = true;
    std::lock_guard<std::mutex> lock(mutex);
    d.font_name = name_from_qstring(chosen.family());
    d.font_size = font_points(chosen);
    return true;
}

}  // namespace

bool dialog_open(CommonDlg& dialog) {
    if (!on_gui_thread()) return false;
    switch (dialog.kind()) {
    case 0: return open_file(dialog, *dialog.impl_, dialog.mutex_);
    case 2: return choose_font(dialog, *dialog.impl_, dialog.mutex_);
    default: return false;
    }
}

}  // namespace platform
