#pragma once

#include <QByteArray>
#include <QVariant>

namespace varn::db {

class Record;

// The JSON form in which structured values are kept, one text per value, built so that every
// member reads back as the same kind of value:
//   no value          null
//   bool              true / false
//   integer           a JSON integer (exact up to 64 bits)
//   double            {"f": "<shortest decimal text>"}  (JSON would read 3.0 back as 3)
//   text              a JSON string, whatever it looks like ("007" stays text)
//   date              its milliseconds since the epoch, an integer (as in a table column)
//   Record            {"r": [["key", value], ...]}        (members in their order)
//   QVariantMap/Hash  {"m": {"key": value, ...}}          (reads back as a QVariantMap)
//   list              [value, ...]                         (reads back as a QVariantList)
// Only a structured value (record, map, list) is encoded at the top. Any other member type
// cannot be encoded. Every failure throws varn::VarnError.
class RecordJson {
public:
    static QByteArray encode(const QVariant& value);
    static QVariant decode(const QByteArray& json);
    static Record decodeRecord(const QByteArray& json);
};

} // namespace varn::db
