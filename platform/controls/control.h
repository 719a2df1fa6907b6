// Base of every control handle. The program holds one typed handle per
// control of the form; the runtime attaches the widget to it when it builds
// the window.
//
// Every property kept here lives in a mutex-guarded model, so it can be read
// and written from any thread; the widget follows the model at once on the
// GUI thread, and through a queued update from any other thread, so a worker
// never waits for the GUI thread.
#pragma once

#include <functional>
#include <mutex>

#include "platform/events.h"
#include "platform/form.h"
#include "platform/text.h"

class QWidget;

namespace platform {
class GuiPoster;
}

namespace platform {

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // `visible`: shown (true) or hidden, as set, whether or not the window is shown.
    bool visible() const;
    void set_visible(bool visible);
    // `disabled`: takes no input and is drawn greyed.
    bool disabled() const;
    void set_disabled(bool disabled);
    // Outer size in pixels; the position stays.
    int width() const;
    int height() const;
    void set_width(int width);
    void set_height(int height);

    const std::string& name() const { return name_; }

    // --- runtime side ---
    // Creates the widget for the entry inside `parent` (nullptr for a
    // control without a window) and takes the entry's settings.
    virtual QWidget* build(const ControlEntry& entry, QWidget* parent) = 0;
    // Binds a handler; false when the control has no such event.
    virtual bool bind(Event event, Handler handler);
    // The widget is gone (window destroyed): the handle keeps its model only.
    virtual void detach();
    QWidget* widget() const { return widget_; }

protected:
    // Takes name, rectangle, visibility and enabled state from the entry.
    void adopt(const ControlEntry& entry, QWidget* widget);
    // Runs `apply` against the widget: at once on the GUI thread, queued
    // from any other thread. `apply` reads the model itself when it runs.
    void update_widget(std::function<void()> apply);
    // Queues `work` on the GUI thread while the widget exists; dropped when
    // the widget goes first. The pointer is read and the work posted under
    // the lock, so the widget cannot be detached and deleted in between.
    void post_to_gui(std::function<void()> work);
    // Brings the widget's geometry, visibility and enabled state to the model.
    virtual void apply_geometry();

    mutable std::mutex mutex_;
    QWidget* widget_ = nullptr;
    GuiPoster* poster_ = nullptr;  // the widget's child: work posted from other threads
    std::string name_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool disabled_ = false;
};

}  // namespace platform
