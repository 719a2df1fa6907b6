/*
 * Hands closures from any thread to the GUI thread: post queues each under the mutex, and
 * run_posted drains the batch in posting order.
 */
#include "platform/gui_poster.h"

namespace platform {

GuiPoster::GuiPoster(QObject* parent) : QObject(parent) {}

void GuiPoster::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    // One wake-up takes everything queued before it runs.
    if (queue_.size() == 1) QMetaObject::invokeMethod(this, "run_posted", Qt::QueuedConnection);
}

void GuiPoster::run_posted() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The emptied queue makes the next post schedule a new wake-up; running unlocked lets work
        // post again.
        due.swap(queue_);
    }
    for (auto& work : due) work();
}

}  // namespace platform
