#pragma once

#include <QString>
#include <QVariantMap>

namespace varn {

// One chunk inside a saved download; with downloadStatus true it is also a complete chunk's
// record of its bytes. Two layouts exist:
// - a part file (bytesLength >= 0): `bytes` names the download's one part file, shared by every
//   entry, in which this range sits at its own offsets; the range's first `bytesLength` bytes
//   there are fetched, whatever the file's size says (the rest may be a hole or reserved room);
// - a chunk file of its own (bytesLength -1, as older builds wrote): the file holds the first
//   bytes of the range in order, as many as its size (all of them when downloadStatus is true).
struct ChunkEntry {
    bool downloadStatus = false;
    quint64 fromByte = 0;
    quint64 toByte = 0;
    QString bytes;           // absolute path of the part file or of the chunk's own file
    qint64 bytesLength = -1; // bytes of the range known to be written; -1: a file of its own

    bool isInPartFile() const { return bytesLength >= 0; }

    // Plain keyed form, members in the order they are set; numbers stay numbers.
    QVariantMap toVariantMap() const;
    // Throws VarnError when a member is missing or of the wrong kind.
    static ChunkEntry fromVariantMap(const QVariantMap& map);

    bool operator==(const ChunkEntry&) const = default;
};

} // namespace varn
