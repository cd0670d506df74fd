/*
 * Reduces a file's stat data to device, inode, size and modification time, by open descriptor or
 * by path. Both ways share identityOf(), so their results can be compared field by field.
 */
#include "utils/mobileUtils/update/PackageIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace varn::update {
namespace {

std::optional<PackageIdentity> identityOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    PackageIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return id;
}

} // namespace

std::optional<PackageIdentity> PackageIdentity::ofDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<PackageIdentity> PackageIdentity::ofPath(const QString& path) {
    struct stat st {};
    // lstat does not follow a link at the end of the path, so such a link fails the regular-file
    // test and yields nothing.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

} // namespace varn::update
