#pragma once

#include <QString>
#include <optional>

namespace varn::platform {

// Free space of the file system that holds a folder, and the room the engine leaves free on it
// so that the device (and the database) can still write when a download fills the disk.
class DiskSpace {
public:
    // Bytes an unprivileged process may still write there; empty when it cannot be read.
    static std::optional<quint64> available(const QString& folder);
    // The same for the file system that holds an open file.
    static std::optional<quint64> availableOn(int fd);
    // 5 % of the file system, at most 256 MiB.
    static quint64 reserve(const QString& folder);
};

} // namespace varn::platform
