#include "platform/controls/control.h"

#include <QMetaObject>
#include <QWidget>

namespace platform {

Control::Control() = default;
Control::~Control() = default;

bool Control::visible() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return visible_;
}

void Control::set_visible(bool visible) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        visible_ = visible;
    }
    update_widget([this] { apply_geometry(); });
}

bool Control::disabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return disabled_;
}

void Control::set_disabled(bool disabled) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disabled_ = disabled;
    }
    update_widget([this] { apply_geometry(); });
}

int Control::width() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return width_;
}

int Control::height() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return height_;
}

void Control::set_width(int width) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width_ = width;
    }
    update_widget([this] { apply_geometry(); });
}

void Control::set_height(int height) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        height_ = height;
    }
    update_widget([this] { apply_geometry(); });
}

Text Control::design_name() const { return ansi(design_name_); }

bool Control::bind(Event, Handler) { return false; }

void Control::detach() { widget_ = nullptr; }

void Control::adopt(const ControlEntry& entry, QWidget* widget) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = entry.name;
        design_name_ = entry.design_name;
        x_ = entry.x;
        y_ = entry.y;
        width_ = entry.width;
        height_ = entry.height;
        visible_ = entry.shown;
        disabled_ = false;
    }
    widget_ = widget;
    if (widget_) {
        widget_->setObjectName(QString::fromStdString(entry.name));
        apply_geometry();
    }
}

void Control::update_widget(std::function<void()> apply) {
    QWidget* widget = widget_;
    if (!widget) return;
    if (on_gui_thread()) {
        apply();
    } else {
        // The widget is the context: if it is gone before the update runs,
        // the update is dropped.
        QMetaObject::invokeMethod(widget, std::move(apply), Qt::QueuedConnection);
    }
}

void Control::apply_geometry() {
    if (!widget_) return;
    int x, y, w, h;
    bool shown, disabled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        x = x_, y = y_, w = width_, h = height_;
        shown = visible_;
        disabled = disabled_;
    }
    widget_->setGeometry(x, y, w, h);
    widget_->setEnabled(!disabled);
    widget_->setVisible(shown);
}

}  // namespace platform
