#pragma once

#include "platform/SpaceGuard.h"
#include "platform/UniqueFd.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

namespace varn {

// Reserves a part file's room on a thread of its own, in steps: a huge file takes long (10^13
// bytes: most of a minute), which must neither hold the event thread nor keep an interrupt
// waiting. The chunks may write meanwhile (fallocate leaves written bytes as they are, and the
// kernel orders it against the writes); until the whole room is reserved the file's space guard
// stays on. A file system without the call keeps the guard on for good. fallocate, not
// posix_fallocate: the latter's fallback writes zeros into blocks it believes empty, which would
// race with the chunks' writes.
class Preallocation {
public:
    // Starts at once with its own descriptor of the file; `guard` is turned off when done.
    Preallocation(int fd, quint64 size, std::shared_ptr<platform::SpaceGuard> guard);
    // Stops after the step in progress.
    ~Preallocation();
    Preallocation(const Preallocation&) = delete;
    Preallocation& operator=(const Preallocation&) = delete;

    // Stops after the step in progress and waits for it; safe to call more than once.
    void stop();
    bool isDone() const { return m_done.load(); }

    static constexpr quint64 STEP = 256ULL * 1024 * 1024;

private:
    void run(quint64 size);

    platform::UniqueFd m_fd;
    std::shared_ptr<platform::SpaceGuard> m_guard;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace varn
