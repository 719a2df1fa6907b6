/*
 * Wraps a QPushButton whose caption is held in the object under a mutex; the widget is refreshed
 * through update_widget. A click raises the handler bound for Event::clicked.
 */
#include "platform/controls/button.h"

#include <QApplication>
#include <QPushButton>

#include "platform/controls/qt_convert.h"

namespace platform {

Button::Button() = default;
Button::~Button() = default;

Text Button::caption() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caption_;
}

void Button::set_caption(const Text& caption) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caption_ = caption;
    }
    // The lambda rereads caption() instead of capturing the argument, so whenever it runs it shows
    // the caption current at that time.
    update_widget([this] { static_cast<QPushButton*>(widget_)->setText(to_qstring(this->caption())); });
}

QWidget* Button::build(const ControlEntry& entry, QWidget* parent) {
    caption_ = ansi(entry.caption);
    auto* button = new QPushButton(to_qstring(caption_), parent);
    // Enter clicks nothing: no button is a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(to_qfont(entry.font, QApplication::font()));
    button->setFocusPolicy(entry.tab > 0 ? Qt::StrongFocus : Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, button, [this] { raise_event(clicked_); });
    adopt(entry, button);
    return button;
}

bool Button::bind(Event event, Handler handler) {
    // Only clicked can be bound; any other event returns false.
    if (event != Event::clicked) return false;
    clicked_ = std::move(handler);
    return true;
}

}  // namespace platform
