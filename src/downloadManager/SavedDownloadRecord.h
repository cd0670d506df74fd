#pragma once

#include "downloadManager/Checksum.h"
#include "downloadManager/ChunkEntry.h"
#include "downloadManager/FileValidator.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace varn {

// The whole state of a paused download: its URL, its chunk count and one entry per chunk, keyed
// "0".."n-1" in the keyed form.
struct SavedDownloadRecord {
    QString uri;
    quint32 maxChunks = 0;
    QList<ChunkEntry> entries;
    // The version of the file the entries' bytes are of, as `uri` served it; empty when unknown
    // (records of older builds, servers that send no marks). Kept only when not empty.
    FileValidator validator;
    // The digest the finished file must have; empty when none was given (and in records of
    // older builds). Kept only when not empty.
    Checksum checksum = {};

    // The file size the entries describe (the last toByte + 1); 0 for a download of unknown
    // length or without entries.
    quint64 fileSize() const;

    QVariantMap toVariantMap() const;
    // Walks the position keys as numbers; throws VarnError on a damaged record (a missing
    // entry, ranges that do not touch).
    static SavedDownloadRecord fromVariantMap(const QVariantMap& map);

    bool operator==(const SavedDownloadRecord&) const = default;
};

} // namespace varn
