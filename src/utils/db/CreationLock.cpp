/*
 * Holds an exclusive flock through a descriptor of the folder; m_fd is -1 when nothing is held, so
 * release() may run early and again from the destructor.
 */
#include "utils/db/CreationLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varn::db {

CreationLock::CreationLock(const QString& folder) {
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc = 0;
    // A signal can interrupt the wait, which is then resumed.
    do
        rc = ::flock(m_fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        release();
}

CreationLock::~CreationLock() {
    release();
}

// Closing the descriptor drops the lock.
void CreationLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace varn::db
