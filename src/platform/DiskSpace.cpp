/*
 * Asks statvfs for block counts and turns them into bytes; when the call fails, the free space is
 * empty and the reserve is 0.
 */
#include "platform/DiskSpace.h"

#include <QFile>
#include <sys/statvfs.h>

namespace varn::platform {
namespace {

constexpr quint64 kMaxReserve = 256ULL * 1024 * 1024;

std::optional<struct statvfs> stats(const QString& folder) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

std::optional<quint64> DiskSpace::available(const QString& folder) {
    const auto st = stats(folder);
    if (!st)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root. Widening before the multiplication keeps a
    // narrow block count from overflowing.
    return static_cast<quint64>(st->f_bavail) * st->f_frsize;
}

std::optional<quint64> DiskSpace::availableOn(int fd) {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0)
        return std::nullopt;
    return static_cast<quint64>(st.f_bavail) * st.f_frsize;
}

quint64 DiskSpace::reserve(const QString& folder) {
    const auto st = stats(folder);
    if (!st)
        return 0;
    const quint64 total = static_cast<quint64>(st->f_blocks) * st->f_frsize;
    // The cap takes over at 5 GiB: 1 GiB reserves about 51 MiB, 100 GiB reserves 256 MiB.
    return qMin(kMaxReserve, total / 20);
}

} // namespace varn::platform
