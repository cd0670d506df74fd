/*
 * Copies a byte range between two open descriptors, looping until the whole length is done or an
 * error is thrown. Each pass asks the kernel to copy or, once that proves unsupported, reads and
 * writes through a buffer. Both ways advance the same two offsets, so neither uses the
 * descriptors' own positions.
 */
#include "downloadManager/FileCopy.h"

#include "downloadManager/DownloadError.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace varn {
namespace {

constexpr size_t kBlock = 4 * 1024 * 1024;

ssize_t copyByBlocks(int in, off_t* inOffset, int out, off_t* outOffset, size_t want,
                     std::vector<char>& buffer) {
    buffer.resize(kBlock);
    const ssize_t n = ::pread(in, buffer.data(), qMin(want, kBlock), *inOffset);
    for (ssize_t w = 0; n > 0 && w < n;) {
        const ssize_t m = ::pwrite(out, buffer.data() + w, static_cast<size_t>(n - w), *outOffset);
        if (m < 0 && errno == EINTR)
            continue;
        if (m <= 0)
            return -1;
        w += m;
        *outOffset += m;
    }
    // The input offset moves only after the whole block is written; an interrupted read leaves
    // both offsets alone, so the caller can simply repeat it.
    if (n > 0)
        *inOffset += n;
    return n;
}

bool kernelCopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

} // namespace

void copyFileRange(int in, off_t inOffset, int out, off_t outOffset, qint64 length,
                   const QString& what) {
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (qint64 done = 0; done < length;) {
        const size_t want = static_cast<size_t>(qMin<qint64>(length - done, 1LL << 30));
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (n < 0 && kernelCopyUnsupported(errno)) {
                // Holds for the rest of this copy; the buffered way resumes at the offsets the
                // kernel reached.
                kernelCopy = false;
                continue;
            }
        } else {
            n = copyByBlocks(in, &inOffset, out, &outOffset, want, buffer);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since building the message could change errno.
            const int error = errno;
            throw DownloadError(
                error == ENOSPC ? FailureKind::DiskFull : FailureKind::Storage,
                QStringLiteral("cannot write %1: %2").arg(what, platform::errnoText(error)));
        }
        // The source is shorter than asked; without this throw, done would stop growing and the
        // loop never end.
        if (n == 0)
            throw DownloadError(FailureKind::Storage,
                                QStringLiteral("a file ended early while writing %1").arg(what));
        done += n;
    }
}

} // namespace varn
