/*
 * Converts a saved download between its typed form and the nested db::Record kept for it. Writing
 * sets the keys one by one in a fixed order; reading first turns nested records into plain maps
 * and then leaves the parsing to SavedDownloadRecord.
 */
#include "cli/ProgressRecords.h"

#include "platform/VarnError.h"

namespace varn::cli {
namespace {

// Recurses through records and maps, as either may hold the other; a value of another type, a list
// included, comes back unchanged.
QVariant plain(const QVariant& value) {
    if (const auto record = db::Record::fromVariant(value)) {
        QVariantMap map;
        for (const QString& key : record->keys())
            map.insert(key, plain(record->value(key)));
        return map;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value());
        return map;
    }
    return value;
}

// A QVariantMap iterates in sorted key order, so the order is taken from the list; a listed key
// that the map lacks is still set, with an invalid QVariant.
db::Record recordOf(const QVariantMap& map, const QStringList& order) {
    db::Record r;
    for (const QString& key : order)
        r.set(key, map.value(key));
    return r;
}

} // namespace

db::Record toChunckObject(const SavedDownloadRecord& saved) {
    db::Record r;
    r.set(QStringLiteral("uri"), saved.uri);
    r.set(QStringLiteral("maxChunks"), saved.maxChunks);
    const QStringList entryKeys{QStringLiteral("downloadStatus"), QStringLiteral("fromByte"),
                                QStringLiteral("toByte"), QStringLiteral("bytes")};
    for (qsizetype i = 0; i < saved.entries.size(); ++i)
        r.set(QString::number(i),
              recordOf(saved.entries.at(i).toVariantMap(), entryKeys).toVariant());
    return r;
}

SavedDownloadRecord fromChunckObject(const QVariant& chunckObject) {
    const QVariant map = plain(chunckObject);
    if (map.typeId() != QMetaType::QVariantMap)
        throw VarnError(QStringLiteral("the saved download holds no chunk record"));
    return SavedDownloadRecord::fromVariantMap(map.toMap());
}

} // namespace varn::cli
