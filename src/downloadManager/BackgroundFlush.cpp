#include "downloadManager/BackgroundFlush.h"

#include "downloadManager/PartFile.h"

namespace varn {

BackgroundFlush::~BackgroundFlush() {
    join();
}

void BackgroundFlush::join() {
    if (m_thread.joinable())
        m_thread.join();
}

bool BackgroundFlush::start(std::shared_ptr<platform::UniqueFd> fd,
                            std::function<void(bool ok)> then) {
    if (m_busy || !fd)
        return false;
    join(); // the last flush has reported; its thread is ending
    m_busy = true;
    // `this` outlives the thread (the destructor joins it), and a continuation posted to an
    // object that is gone by then is dropped with it.
    m_thread = std::thread([this, fd = std::move(fd), then = std::move(then)]() mutable {
        const bool ok = PartFile::flush(fd->get()) == 0;
        fd.reset();
        QMetaObject::invokeMethod(
            this,
            [this, ok, then = std::move(then)] {
                m_busy = false;
                then(ok);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace varn
