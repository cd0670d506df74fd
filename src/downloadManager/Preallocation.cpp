#include "downloadManager/Preallocation.h"

#include <cerrno>
#include <fcntl.h>

namespace varn {

Preallocation::Preallocation(int fd, quint64 size, std::shared_ptr<platform::SpaceGuard> guard)
    : m_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), m_guard(std::move(guard)) {
    if (m_fd.isValid() && size > 0)
        m_thread = std::thread([this, size] { run(size); });
}

Preallocation::~Preallocation() {
    stop();
}

void Preallocation::stop() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Any error (no room any more, a file system without the call) ends it: the guard then keeps
// the free space while the bytes arrive.
void Preallocation::run(quint64 size) {
    for (quint64 from = 0; from < size && !m_cancel.load();) {
        const quint64 length = qMin(STEP, size - from);
        if (::fallocate(m_fd.get(), 0, static_cast<off_t>(from), static_cast<off_t>(length)) != 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        from += length;
    }
    if (m_cancel.load())
        return;
    m_done = true;
    m_guard->needed = false;
}

} // namespace varn
