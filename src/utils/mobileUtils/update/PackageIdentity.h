#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace varn::update {

// Tells a checked package from another file that has taken its name (another inode) and from
// itself written to since (another size or modification time).
struct PackageIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // Of an open file; empty when it cannot be read.
    static std::optional<PackageIdentity> ofDescriptor(int fd);
    // Of the regular file at `path` itself (a link is none); empty when there is none.
    static std::optional<PackageIdentity> ofPath(const QString& path);

    bool operator==(const PackageIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
    bool operator!=(const PackageIdentity& other) const { return !(*this == other); }
};

} // namespace varn::update
