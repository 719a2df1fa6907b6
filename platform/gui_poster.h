// Work handed from any thread to the GUI thread.
//
// The work waits in a queue under a std::mutex, and the GUI thread is woken
// by a queued call made by name, so nothing of ours travels inside Qt's
// event: every byte handed over passes the mutex, whose order thread
// checkers can follow (Qt's own locks are invisible to them).
#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class GuiPoster : public QObject {
    Q_OBJECT

public:
    // Created on the GUI thread; work still queued when it is destroyed
    // (with its parent) is dropped.
    explicit GuiPoster(QObject* parent = nullptr);

    // Any thread: `work` runs on the GUI thread after everything posted
    // here before it.
    void post(std::function<void()> work);

private:
    Q_INVOKABLE void run_posted();

    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace platform
