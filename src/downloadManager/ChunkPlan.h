#pragma once

#include "downloadManager/ChunkEntry.h"

#include <QList>
#include <QtGlobal>

namespace varn {

struct ChunkRange {
    quint64 fromByte = 0;
    quint64 toByte = 0;
};

// How a file of a known size is cut into chunks.
class ChunkPlan {
public:
    static constexpr quint64 MAX_CHUNK_SIZE = 150000000;
    // The most chunks a plan holds, whatever the size: every chunk is an entry of the saved record
    // and of the crash manifest, and an object while the download runs. Beyond
    // MAX_CHUNK_COUNT * MAX_CHUNK_SIZE bytes (about 153 GB) the chunks grow instead.
    static constexpr quint32 MAX_CHUNK_COUNT = 1024;
    static constexpr quint64 NO_LENGTH_END = 4294967295ULL; // the range of a file of unknown size

    // Grows n until no chunk exceeds MAX_CHUNK_SIZE (or n reaches MAX_CHUNK_COUNT), then shrinks
    // it while chunks would fall below the minimum and more than one remains.
    static quint32 chunkCount(quint64 size, quint32 requested, quint64 minChunkSize);
    static quint64 chunkSize(quint64 size, quint32 n);
    // Inclusive ranges that touch without gap; never an empty range, so fewer than n when the
    // ceiling leaves nothing for the last ones. A size of 0 gives the one no-length range.
    static QList<ChunkRange> ranges(quint64 size, quint32 n);
    // The entries of a saved download in at most about MAX_CHUNK_COUNT entries, the same bytes
    // held: records of older builds planned one entry per 150 MB (66,667 for 10^13 bytes). An
    // entry that holds all of its range takes in the next one, and so does one whose next holds
    // nothing; what is then longer than a plan's chunk for `size` is cut again, the bytes held
    // staying at the start of the first piece. Entries in the part file only; a list of at most
    // MAX_CHUNK_COUNT entries, or one of unknown size (`size` 0), is returned as it is.
    static QList<ChunkEntry> regroup(const QList<ChunkEntry>& entries, quint64 size);
};

} // namespace varn
