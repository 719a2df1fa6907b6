// The program's window: fixed single frame, minimize and close but no
// maximize, centred on the primary screen for its size at creation.
#pragma once

#include "platform/controls/control.h"

namespace platform {

class Window : public Control {
public:
    Window();
    ~Window() override;

    // width()/height() and their writes are the outer size (frame and title
    // bar included); a width write keeps the height and the position.
    Text caption() const;

    // Closes the window, as its close button does.
    void close();

    // Builds the top-level widget for the form's window settings.
    QWidget* build_window(const FormDescription& form);
    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    bool bind(Event event, Handler handler) override;

    // Raises window.created (the runtime, once, before the window is shown).
    void raise_created();

    struct Impl;

protected:
    void apply_geometry() override;

private:
    Impl* impl_;
};

}  // namespace platform
