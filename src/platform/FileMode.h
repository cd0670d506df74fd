#pragma once

#include <QString>
#include <sys/types.h>

namespace varn::platform {

// The mode a file the user downloads gets, as any program that makes a file would give it:
// 0666 less the process's umask (read from /proc, since asking umask() for it changes it for
// every thread meanwhile; 022 where /proc does not say).
mode_t userFileMode();

// Gives the regular file at `path` that mode (a link there is not followed). Where the file
// system keeps no modes (FAT), or the file is not there, nothing changes: the mode is not worth
// failing a finished download for.
void applyUserFileMode(const QString& path);

} // namespace varn::platform
