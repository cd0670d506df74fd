#include "platform/FileMode.h"

#include "platform/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr mode_t kDefaultUmask = 022;

mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    // A /proc file says its size is 0: it is read to its end rather than by its size.
    if (!status.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return kDefaultUmask;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        return ok ? static_cast<mode_t>(mask & 0777) : kDefaultUmask;
    }
    return kDefaultUmask;
}

} // namespace

mode_t userFileMode() {
    return 0666 & ~currentUmask();
}

void applyUserFileMode(const QString& path) {
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::fchmod(fd.get(), userFileMode()) != 0)
        return; // a file system without modes keeps its own
}

} // namespace varn::platform
