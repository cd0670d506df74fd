#include "downloadManager/ChunkPlan.h"

namespace varn {
namespace {

quint64 ceilDiv(quint64 a, quint64 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

quint64 lengthOf(const ChunkEntry& e) {
    return e.toByte - e.fromByte + 1;
}

bool holdsAll(const ChunkEntry& e) {
    return static_cast<quint64>(e.bytesLength) == lengthOf(e);
}

QList<ChunkEntry> merged(const QList<ChunkEntry>& entries) {
    QList<ChunkEntry> out;
    for (const ChunkEntry& e : entries) {
        if (out.isEmpty() || !(holdsAll(out.last()) || e.bytesLength == 0)) {
            out.append(e);
            continue;
        }
        ChunkEntry& last = out.last();
        if (holdsAll(last))
            last.bytesLength += e.bytesLength;
        last.toByte = e.toByte;
        last.downloadStatus = holdsAll(last);
    }
    return out;
}

// The held bytes stay the start of the first piece; the pieces after it hold nothing.
void cutInto(QList<ChunkEntry>& out, const ChunkEntry& e, quint64 piece) {
    const quint64 first = qMax(piece, static_cast<quint64>(e.bytesLength));
    if (lengthOf(e) <= first) {
        out.append(e);
        return;
    }
    ChunkEntry head = e;
    head.toByte = e.fromByte + first - 1;
    head.downloadStatus = holdsAll(head);
    out.append(head);
    for (quint64 from = head.toByte + 1; from <= e.toByte; from += piece)
        out.append(ChunkEntry{false, from, qMin(from + piece - 1, e.toByte), e.bytes, 0});
}

} // namespace

QList<ChunkEntry> ChunkPlan::regroup(const QList<ChunkEntry>& entries, quint64 size) {
    if (size == 0 || entries.size() <= static_cast<qsizetype>(MAX_CHUNK_COUNT))
        return entries;
    for (const ChunkEntry& e : entries) {
        if (!e.isInPartFile())
            return entries;
    }
    // Pieces of twice a full plan's chunk: the cut leaves room for the entries that hold bytes.
    const quint64 piece = chunkSize(size, MAX_CHUNK_COUNT / 2);
    QList<ChunkEntry> out;
    for (const ChunkEntry& e : merged(entries))
        cutInto(out, e, piece);
    return out;
}

// The smallest n whose chunks fit the cap is ceil(size / cap): the same n as growing one by one,
// without the loop. The count stops at MAX_CHUNK_COUNT, so a huge size (10^13 bytes would be
// 66,667 chunks) gives larger chunks rather than a record, a manifest and an object per 150 MB.
quint32 ChunkPlan::chunkCount(quint64 size, quint32 requested, quint64 minChunkSize) {
    const quint64 fitting =
        qMax<quint64>(qMax<quint32>(1, requested), ceilDiv(size, MAX_CHUNK_SIZE));
    quint32 n = static_cast<quint32>(qMin<quint64>(fitting, MAX_CHUNK_COUNT));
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
