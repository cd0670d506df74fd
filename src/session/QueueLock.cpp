/*
 * Turns a queue id into a lock file and takes a flock on it without waiting. The descriptor kept
 * in m_fd is the lock, so closing it lets go. A true from tryTake lets the run go on but does not
 * prove the lock is held; isHeld tells that.
 */
#include "session/QueueLock.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcQueueLock, "QueueLock")

const QString kFolder = QStringLiteral(".varn-queues");

} // namespace

QString QueueLock::fileOf(const QString& id) {
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    // "007" and "7" both give 7.lock; "abc", "0" and "-3" give no path.
    if (!ok || number <= 0)
        return {};
    // The number written back, never the text as given: only digits reach the path.
    return QDir(platform::Paths::homeDir())
        .filePath(kFolder + u'/' + QString::number(number) + QStringLiteral(".lock"));
}

bool QueueLock::tryTake(const QString& id) {
    // Goes first: flock belongs to each open of the file, so this object's own lock would refuse
    // the new one.
    release();
    const QString path = fileOf(id);
    if (path.isEmpty())
        return true;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcQueueLock).noquote() << "cannot make" << folder << platform::errnoText();
        return true;
    }
    platform::UniqueFd fd(::open(QFile::encodeName(path).constData(),
                                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid()) {
        qCWarning(lcQueueLock).noquote() << "cannot open" << path << platform::errnoText();
        return true;
    }
    int rc = 0;
    do
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK)
        return false;
    if (rc != 0) {
        qCWarning(lcQueueLock).noquote() << "cannot lock" << path << platform::errnoText();
        return true;
    }
    m_fd = std::move(fd);
    return true;
}

bool QueueLock::isHeldElsewhere(const QString& id) {
    // The probe lets go of what it took when it is destroyed on return.
    QueueLock probe;
    return !probe.tryTake(id);
}

} // namespace varn
