#pragma once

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
    static constexpr quint64 NO_LENGTH_END = 4294967295ULL; // the range of a file of unknown size

    // Grows n until no chunk exceeds MAX_CHUNK_SIZE, then shrinks it while chunks would fall
    // below the minimum and more than one remains.
    static quint32 chunkCount(quint64 size, quint32 requested, quint64 minChunkSize);
    static quint64 chunkSize(quint64 size, quint32 n);
    // Inclusive ranges that touch without gap; never an empty range, so fewer than n when the
    // ceiling leaves nothing for the last ones. A size of 0 gives the one no-length range.
    static QList<ChunkRange> ranges(quint64 size, quint32 n);
};

} // namespace varn
