#include "downloadManager/ChunkPlan.h"

namespace varn {
namespace {

quint64 ceilDiv(quint64 a, quint64 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

} // namespace

quint32 ChunkPlan::chunkCount(quint64 size, quint32 requested, quint64 minChunkSize) {
    quint32 n = qMax<quint32>(1, requested);
    while (ceilDiv(size, n) > MAX_CHUNK_SIZE)
        ++n;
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
