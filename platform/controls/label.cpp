#include "platform/controls/label.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>

#include "platform/controls/qt_convert.h"

namespace platform {

Label::Label() = default;
Label::~Label() = default;

Text Label::caption() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caption_;
}

void Label::set_caption(const Text& caption) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caption_ = caption;
    }
    update_widget([this] { apply_look(); });
}

uint32_t Label::back_color() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return back_color_;
}

void Label::set_back_color(uint32_t color) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        back_color_ = color;
    }
    update_widget([this] { apply_look(); });
}

void Label::apply_look() {
    auto* label = static_cast<QLabel*>(widget_);
    const Text text = caption();
    const uint32_t color = back_color();
    label->setText(to_qstring(text));
    label->setAutoFillBackground(!transparent_);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    if (!transparent_) {
        palette.setColor(QPalette::Window, color == default_color
                                               ? QApplication::palette().color(QPalette::Button)
                                               : to_qcolor(color));
    }
    label->setPalette(palette);
}

QWidget* Label::build(const ControlEntry& entry, QWidget* parent) {
    caption_ = ansi(entry.caption);
    back_color_ = entry.back_color;
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    label->setFont(to_qfont(entry.font, QApplication::font()));
    label->setFocusPolicy(Qt::NoFocus);
    adopt(entry, label);
    apply_look();
    return label;
}

QWidget* TransLabel::build(const ControlEntry& entry, QWidget* parent) {
    transparent_ = true;
    return Label::build(entry, parent);
}

GroupBox::GroupBox() = default;
GroupBox::~GroupBox() = default;

QWidget* GroupBox::build(const ControlEntry& entry, QWidget* parent) {
    auto* box = new QGroupBox(to_qstring(ansi(entry.caption)), parent);
    box->setFont(to_qfont(entry.font, QApplication::font()));
    box->setFocusPolicy(Qt::NoFocus);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    if (entry.back_color != default_color) palette.setColor(QPalette::Window, to_qcolor(entry.back_color));
    palette.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(palette);
    adopt(entry, box);
    return box;
}

}  // namespace platform
