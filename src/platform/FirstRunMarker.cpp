/*
 * Lets one exclusive create decide who is first, so there is no gap between a check and the
 * creation.
 */
#include "platform/FirstRunMarker.h"

#include "platform/SystemError.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varn::platform {

bool FirstRunMarker::claim(const QString& markerFile) {
    QDir().mkpath(QFileInfo(markerFile).absolutePath());
    const int fd = ::open(QFile::encodeName(markerFile).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Saved before logging can change it. EEXIST is the normal later start and stays quiet.
    const int error = errno;
    if (error != EEXIST)
        qWarning().noquote() << "cannot create" << markerFile << ":" << errnoText(error);
    return false;
}

} // namespace varn::platform
