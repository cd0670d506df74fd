#pragma once

#include <QtGlobal>

#include <atomic>

namespace varn::platform {

// The room a file's writes must leave free on its file system, checked on the I/O thread before
// every write into the file (CurlTransfer): a download of unknown size, or one whose room is not
// reserved yet, stops with that room still free instead of filling the disk. Shared by the event
// thread (which sets the room), the I/O thread (which checks it) and a preallocation, which turns
// it off once the whole file's room is reserved (writes inside it take no more space).
struct SpaceGuard {
    std::atomic<quint64> keepFree{0};
    std::atomic<bool> needed{true};

    bool isActive() const {
        return needed.load(std::memory_order_relaxed) && keepFree.load(std::memory_order_relaxed);
    }
};

} // namespace varn::platform
