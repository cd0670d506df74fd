#pragma once

#include "platform/UniqueFd.h"

#include <QString>

namespace varn {

// Which process runs a stored queue: an exclusive flock on the queue's own file in the home
// folder, beside the database (".varn-queues/ID.lock"). The queue processor holds it for its
// whole run, so two runs of one queue never meet, whichever front ends (varn-cli, the app) and
// processes they are. The kernel drops it when its holder closes it or ends, however it ends (a
// kill -9 too): nothing stale is left to clean up. The files stay: removing one while another
// process waits to open it would let two processes hold a lock each.
//
// Only an id that is a stored queue's (a decimal number above 0) names a file; any other id
// names no queue and is never in use. Where the file cannot be made or locked (a folder that
// cannot be written, a file system without locks) the lock is not held and the run goes on, as
// it did before there was a lock.
class QueueLock {
public:
    QueueLock() = default;
    ~QueueLock() = default;
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    // Takes the lock of queue `id` for this object, letting go of one held before. False when
    // another holder (another process, or another object of this one) has it.
    bool tryTake(const QString& id);
    void release() { m_fd.reset(); }
    bool isHeld() const { return m_fd.isValid(); }

    // Whether queue `id` is being run elsewhere now, without keeping anything.
    static bool isHeldElsewhere(const QString& id);
    // The lock file of queue `id`; empty for an id that names no stored queue.
    static QString fileOf(const QString& id);

private:
    platform::UniqueFd m_fd;
};

} // namespace varn
