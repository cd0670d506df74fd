#include "downloadManager/ChunkEntry.h"

#include "platform/VarnError.h"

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
    return {{QStringLiteral("downloadStatus"), downloadStatus},
            {QStringLiteral("fromByte"), fromByte},
            {QStringLiteral("toByte"), toByte},
            {QStringLiteral("bytes"), bytes}};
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
    if (e.toByte < e.fromByte || e.bytes.isEmpty())
        throw VarnError(
            QStringLiteral("the saved chunk %1-%2 is damaged").arg(e.fromByte).arg(e.toByte));
    return e;
}

} // namespace varn
