#pragma once

#include "platform/UniqueFd.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

namespace varn {

// Flushes a file to the disk off the event thread, one flush at a time, then runs a continuation
// back on this object's thread: a crash manifest may claim a part file's bytes only once they are
// on the disk, and a flush can take long behind a fast download's dirty pages. The destructor
// waits for a flush in progress (its continuation is then dropped).
class BackgroundFlush : public QObject {
    Q_OBJECT
public:
    explicit BackgroundFlush(QObject* parent = nullptr) : QObject(parent) {}
    ~BackgroundFlush() override;

    bool isBusy() const { return m_busy; }
    // Starts flushing `fd` (PartFile::flush) and returns true, or returns false when a flush
    // runs already or there is no descriptor. `then` gets whether the flush succeeded.
    bool start(std::shared_ptr<platform::UniqueFd> fd, std::function<void(bool ok)> then);

private:
    void join();

    std::thread m_thread;
    bool m_busy = false;
};

} // namespace varn
