/*
 * Converts a chunk's record to a keyed map and back, refusing a map whose members are missing, of
 * the wrong kind or inconsistent. Reading checks the range before the held length, because that
 * second check computes with the range.
 */
#include "downloadManager/ChunkEntry.h"

#include "downloadManager/SavedRecordKeys.h"
#include "platform/VarnError.h"

#include <limits>

namespace varn {
namespace {

quint64 unsignedMember(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    bool ok = false;
    const quint64 n = v.toULongLong(&ok);
    // The conversion alone would accept true as 1 and the text "12" as 12, so those types are
    // refused by name. A missing key fails the conversion itself.
    const bool numeric = v.typeId() != QMetaType::Bool && v.typeId() != QMetaType::QString;
    if (!ok || !numeric)
        throw VarnError(QStringLiteral("the saved chunk has no valid %1").arg(key));
    return n;
}

} // namespace

QVariantMap ChunkEntry::toVariantMap() const {
    QVariantMap map{{keys::DOWNLOAD_STATUS, downloadStatus},
                    {keys::FROM_BYTE, fromByte},
                    {keys::TO_BYTE, toByte},
                    {keys::BYTES, bytes}};
    // The key's absence is what marks a chunk file of its own: reading such a map back leaves
    // bytesLength at -1.
    if (isInPartFile())
        map.insert(keys::BYTES_LENGTH, bytesLength);
    return map;
}

ChunkEntry ChunkEntry::fromVariantMap(const QVariantMap& map) {
    ChunkEntry e;
    const QVariant status = map.value(keys::DOWNLOAD_STATUS);
    if (status.typeId() != QMetaType::Bool)
        throw VarnError(QStringLiteral("the saved chunk has no valid downloadStatus"));
    e.downloadStatus = status.toBool();
    e.fromByte = unsignedMember(map, keys::FROM_BYTE);
    e.toByte = unsignedMember(map, keys::TO_BYTE);
    e.bytes = map.value(keys::BYTES).toString();
    // Positions stay below 2^63 so that every offset and length fits a file offset.
    if (e.toByte < e.fromByte || e.toByte >= quint64(std::numeric_limits<qint64>::max()) ||
        e.bytes.isEmpty())
        throw VarnError(
            QStringLiteral("the saved chunk %1-%2 is damaged").arg(e.fromByte).arg(e.toByte));
    if (map.contains(keys::BYTES_LENGTH)) {
        const quint64 held = unsignedMember(map, keys::BYTES_LENGTH);
        // Both ends belong to the range, so 100-199 can hold at most 100 bytes.
        if (held > e.toByte - e.fromByte + 1 || held > quint64(std::numeric_limits<qint64>::max()))
            throw VarnError(
                QStringLiteral("the saved chunk %1-%2 is damaged").arg(e.fromByte).arg(e.toByte));
        e.bytesLength = static_cast<qint64>(held);
    }
    return e;
}

} // namespace varn
