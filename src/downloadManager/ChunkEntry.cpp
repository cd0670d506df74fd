#include "downloadManager/ChunkEntry.h"

#include "platform/VarnError.h"

#include <limits>

namespace varn {
namespace {

quint64 unsignedMember(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    bool ok = false;
    const quint64 n = v.toULongLong(&ok);
    const bool numeric = v.typeId() != QMetaType::Bool && v.typeId() != QMetaType::QString;
    if (!ok || !numeric)
        throw VarnError(QStringLiteral("the saved chunk has no valid %1").arg(key));
    return n;
}

} // namespace

QVariantMap ChunkEntry::toVariantMap() const {
    QVariantMap map{{QStringLiteral("downloadStatus"), downloadStatus},
                    {QStringLiteral("fromByte"), fromByte},
                    {QStringLiteral("toByte"), toByte},
                    {QStringLiteral("bytes"), bytes}};
    if (isInPartFile())
        map.insert(QStringLiteral("bytesLength"), bytesLength);
    return map;
}

ChunkEntry ChunkEntry::fromVariantMap(const QVariantMap& map) {
    ChunkEntry e;
    const QVariant status = map.value(QStringLiteral("downloadStatus"));
    if (status.typeId() != QMetaType::Bool)
        throw VarnError(QStringLiteral("the saved chunk has no valid downloadStatus"));
    e.downloadStatus = status.toBool();
    e.fromByte = unsignedMember(map, QStringLiteral("fromByte"));
    e.toByte = unsignedMember(map, QStringLiteral("toByte"));
    e.bytes = map.value(QStringLiteral("bytes")).toString();
    // Positions stay below 2^63 so that every offset and length fits a file offset.
    if (e.toByte < e.fromByte || e.toByte >= quint64(std::numeric_limits<qint64>::max()) ||
        e.bytes.isEmpty())
        throw VarnError(
            QStringLiteral("the saved chunk %1-%2 is damaged").arg(e.fromByte).arg(e.toByte));
    if (map.contains(QStringLiteral("bytesLength"))) {
        const quint64 held = unsignedMember(map, QStringLiteral("bytesLength"));
        if (held > e.toByte - e.fromByte + 1 || held > quint64(std::numeric_limits<qint64>::max()))
            throw VarnError(
                QStringLiteral("the saved chunk %1-%2 is damaged").arg(e.fromByte).arg(e.toByte));
        e.bytesLength = static_cast<qint64>(held);
    }
    return e;
}

} // namespace varn
