/*
 * Converts a paused download to and from a map of plain values. Writing puts each chunk entry
 * under its decimal position beside the URL and chunk count. Reading throws VarnError unless the
 * URL, a count above zero and each counted entry are present and the ranges join up from byte 0,
 * so a caller gets a complete record or none.
 */
#include "downloadManager/SavedDownloadRecord.h"

#include "downloadManager/SavedRecordKeys.h"
#include "platform/VarnError.h"

namespace varn {
namespace {

constexpr quint64 kNoLengthEnd = 4294967295ULL;

void checkContiguous(const QList<ChunkEntry>& entries) {
    quint64 next = 0;
    for (const ChunkEntry& e : entries) {
        // Ranges 0-99 and 100-199 pass; 0-99 and 101-199 throw, as byte 100 would belong to no
        // chunk.
        if (e.fromByte != next)
            throw VarnError(QStringLiteral("the saved download is damaged: its chunks do not "
                                           "cover the file without gaps"));
        next = e.toByte + 1;
    }
}

} // namespace

quint64 SavedDownloadRecord::fileSize() const {
    if (entries.isEmpty())
        return 0;
    const quint64 end = entries.last().toByte;
    // A single chunk with this end is open-ended, so its length is unknown; otherwise a last range
    // of 500-999 gives 1000.
    return entries.size() == 1 && end == kNoLengthEnd ? 0 : end + 1;
}

QVariantMap SavedDownloadRecord::toVariantMap() const {
    QVariantMap map{{keys::URI, uri}, {keys::MAX_CHUNKS, maxChunks}};
    for (qsizetype i = 0; i < entries.size(); ++i)
        map.insert(QString::number(i), entries.at(i).toVariantMap());
    if (!validator.etag.isEmpty())
        map.insert(keys::ETAG, QString::fromLatin1(validator.etag));
    if (!validator.lastModified.isEmpty())
        map.insert(keys::LAST_MODIFIED, QString::fromLatin1(validator.lastModified));
    if (!checksum.isEmpty())
        map.insert(keys::CHECKSUM, checksum.text());
    return map;
}

SavedDownloadRecord SavedDownloadRecord::fromVariantMap(const QVariantMap& map) {
    SavedDownloadRecord r;
    r.uri = map.value(keys::URI).toString();
    bool ok = false;
    r.maxChunks = map.value(keys::MAX_CHUNKS).toUInt(&ok);
    if (r.uri.isEmpty() || !ok || r.maxChunks == 0)
        throw VarnError(QStringLiteral("the saved download is damaged: no URL or chunk count"));
    // The stored count drives the loop, not the map's own order, which sorts "10" before "2" and
    // would break the check for touching ranges.
    for (quint32 i = 0; i < r.maxChunks; ++i) {
        const QVariant entry = map.value(QString::number(i));
        if (!entry.canConvert<QVariantMap>())
            throw VarnError(
                QStringLiteral("the saved download is damaged: chunk %1 is missing").arg(i));
        r.entries.append(ChunkEntry::fromVariantMap(entry.toMap()));
    }
    checkContiguous(r.entries);
    r.validator.etag = map.value(keys::ETAG).toString().toLatin1();
    r.validator.lastModified = map.value(keys::LAST_MODIFIED).toString().toLatin1();
    if (const QString checksum = map.value(keys::CHECKSUM).toString(); !checksum.isEmpty()) {
        try {
            r.checksum = Checksum::parse(checksum);
        } catch (const VarnError& e) {
            // An unreadable digest refuses the whole record, since dropping it would let the
            // finished file go unchecked.
            throw VarnError(QStringLiteral("the saved download is damaged: %1").arg(e.message()));
        }
    }
    return r;
}

} // namespace varn
