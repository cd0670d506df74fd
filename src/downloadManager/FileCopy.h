#pragma once

#include <QString>
#include <sys/types.h>

namespace varn {

// Copies `length` bytes from `in` at inOffset to `out` at outOffset: in the kernel where the file
// systems allow, in large blocks otherwise. Blocking: never on the event thread for large
// copies. Throws DownloadError (DiskFull when the disk is full, Storage otherwise) naming `what`.
void copyFileRange(int in, off_t inOffset, int out, off_t outOffset, qint64 length,
                   const QString& what);

} // namespace varn
