#pragma once

#include <QString>
#include <QVariantMap>

namespace varn {

// One chunk inside a saved download; with downloadStatus true it is also a complete chunk's
// record of its file. The file named by `bytes` holds the first bytes of the range in order
// (all of them when downloadStatus is true).
struct ChunkEntry {
    bool downloadStatus = false;
    quint64 fromByte = 0;
    quint64 toByte = 0;
    QString bytes; // absolute path of the chunk's file

    // Plain keyed form, members in the order they are set; numbers stay numbers.
    QVariantMap toVariantMap() const;
    // Throws VarnError when a member is missing or of the wrong kind.
    static ChunkEntry fromVariantMap(const QVariantMap& map);

    bool operator==(const ChunkEntry&) const = default;
};

} // namespace varn
