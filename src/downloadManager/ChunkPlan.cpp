#include "downloadManager/ChunkPlan.h"

#include <limits>

namespace varn {
namespace {

quint64 ceilDiv(quint64 a, quint64 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

} // namespace

// The smallest n whose chunks fit the cap is ceil(size / cap): the same n as growing one by one,
// without the loop or the wrap of a 32-bit count on a size no disk holds.
quint32 ChunkPlan::chunkCount(quint64 size, quint32 requested, quint64 minChunkSize) {
    const quint64 fitting =
        qMax<quint64>(qMax<quint32>(1, requested), ceilDiv(size, MAX_CHUNK_SIZE));
    quint32 n = static_cast<quint32>(qMin<quint64>(fitting, std::numeric_limits<quint32>::max()));
    while (n > 1 && ceilDiv(size, n) < minChunkSize)
        --n;
    return n;
}

quint64 ChunkPlan::chunkSize(quint64 size, quint32 n) {
    return ceilDiv(size, qMax<quint32>(1, n));
}

QList<ChunkRange> ChunkPlan::ranges(quint64 size, quint32 n) {
    if (size == 0)
        return {{0, NO_LENGTH_END}};
    const quint64 c = chunkSize(size, n);
    QList<ChunkRange> out;
    for (quint64 from = 0; from < size; from += c)
        out.append({from, qMin(from + c - 1, size - 1)});
    return out;
}

} // namespace varn
