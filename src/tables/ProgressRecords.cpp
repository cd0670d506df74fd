/*
 * Converts a saved download to the nested record that the progress table stores, and back. On the
 * way out the chunks become records under numbered keys, and the two record makers wrap the result
 * with its queue and date. On the way back nested records are first flattened to plain maps,
 * because SavedDownloadRecord is built from a QVariantMap.
 */
#include "tables/ProgressRecords.h"

#include "platform/VarnError.h"
#include "tables/TableKeys.h"

namespace varn {
namespace {

// Recurses through records and maps alike, so a record inside a map inside a record is converted
// too; other values, lists included, are returned unchanged.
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

// Members are set in the given order rather than the map's sorted one, and a key the map lacks is
// left out instead of being set empty.
db::Record recordOf(const QVariantMap& map, const QStringList& order) {
    db::Record r;
    for (const QString& key : order) {
        if (map.contains(key))
            r.set(key, map.value(key));
    }
    return r;
}

} // namespace

db::Record toChunckObject(const SavedDownloadRecord& saved) {
    db::Record r;
    r.set(keys::URI, saved.uri);
    r.set(keys::MAX_CHUNKS, saved.maxChunks);
    const QStringList entryKeys{keys::DOWNLOAD_STATUS, keys::FROM_BYTE, keys::TO_BYTE, keys::BYTES,
                                keys::BYTES_LENGTH};
    // Two entries become the keys "0" and "1"; the position in the list is the chunk's number.
    for (qsizetype i = 0; i < saved.entries.size(); ++i)
        r.set(QString::number(i),
              recordOf(saved.entries.at(i).toVariantMap(), entryKeys).toVariant());
    const QVariantMap map = saved.toVariantMap();
    // These members are optional: absent ones add no key to the record.
    for (const QString& key : {keys::ETAG, keys::LAST_MODIFIED, keys::CHECKSUM}) {
        if (map.contains(key))
            r.set(key, map.value(key));
    }
    return r;
}

SavedDownloadRecord fromChunckObject(const QVariant& chunckObject) {
    const QVariant map = plain(chunckObject);
    if (map.typeId() != QMetaType::QVariantMap)
        throw VarnError(QStringLiteral("the saved download holds no chunk record"));
    return SavedDownloadRecord::fromVariantMap(map.toMap());
}

db::Record makeProgressRecord(const QVariant& queueId, const SavedDownloadRecord& saved,
                              const QDateTime& lastDate) {
    return db::Record{{keys::QUEUE_ID, queueId},
                      {keys::CHUNCK_OBJECT, toChunckObject(saved).toVariant()},
                      {keys::LAST_DATE, lastDate}};
}

db::Record replacedProgressRecord(const db::Record& stored, const SavedDownloadRecord& saved,
                                  const QDateTime& lastDate) {
    return db::Record{{keys::ID, stored.value(keys::ID)},
                      {keys::QUEUE_ID, stored.value(keys::QUEUE_ID)},
                      {keys::CHUNCK_OBJECT, toChunckObject(saved).toVariant()},
                      {keys::LAST_DATE, lastDate}};
}

SavedDownloadRecord savedDownloadOf(const db::Record& progressRecord) {
    return fromChunckObject(progressRecord.value(keys::CHUNCK_OBJECT));
}

} // namespace varn
