/*
 * Base for each control: rectangle, visibility and enabled state live in a model under mutex_.
 * Each setter writes the model, then has update_widget bring the widget to it through
 * apply_geometry. update_widget runs the change at once on the GUI thread and otherwise posts it
 * through the GuiPoster made in adopt. The poster goes with the widget, so queued work is dropped
 * once the widget is gone. apply_geometry reads the model when it runs, so a queued update shows
 * the latest values rather than those at the time it was queued.
 */
#include "platform/controls/control.h"

#include <QWidget>

#include "platform/gui_poster.h"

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


bool Control::bind(Event, Handler) { return false; }

void Control::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    widget_ = nullptr;
    // Cleared under the lock, so post_to_gui never posts through a poster that is being deleted.
    poster_ = nullptr;  // goes with the widget
}

void Control::adopt(const ControlEntry& entry, QWidget* widget) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = entry.name;
        x_ = entry.x;
        y_ = entry.y;
        width_ = entry.width;
        height_ = entry.height;
        visible_ = entry.shown;
        disabled_ = false;
        widget_ = widget;
        // A control without a window gets no poster, so work posted for it from other threads is
        // dropped.
        poster_ = widget ? new GuiPoster(widget) : nullptr;
    }
    if (widget_) {
        widget_->setObjectName(QString::fromStdString(entry.name));
        apply_geometry();
    }
}

void Control::update_widget(std::function<void()> apply) {
    // Off the GUI thread the work is always handed on, even with no widget; post_to_gui then drops
    // it.
    if (!on_gui_thread()) {
        post_to_gui(std::move(apply));
    } else if (widget_) {
        // Only the GUI thread clears the pointer, so it stays set here.
        apply();
    }
}

void Control::post_to_gui(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The poster goes with the widget: if the widget is gone before the
    // work runs, the work is dropped.
    if (poster_) poster_->post(std::move(work));
}

void Control::apply_geometry() {
    if (!widget_) return;
    int x, y, w, h;
    bool shown, disabled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock so that no Qt call runs while the lock is held.
        x = x_, y = y_, w = width_, h = height_;
        shown = visible_;
        disabled = disabled_;
    }
    widget_->setGeometry(x, y, w, h);
    widget_->setEnabled(!disabled);
    widget_->setVisible(shown);
}

}  // namespace platform
