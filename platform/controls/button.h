// Button: an ordinary push button, never the default button.
#pragma once

#include "platform/controls/control.h"

namespace platform {

class Button : public Control {
public:
    Button();
    ~Button() override;

    // Button.caption
    Text caption() const;
    void set_caption(const Text& caption);

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    bool bind(Event event, Handler handler) override;

private:
    Text caption_;
    Handler clicked_;
};

}  // namespace platform
