/*
 * Writes records, maps and lists as compact JSON text and reads them back with the kind of each
 * value kept apart. encode() descends through toJson(), which chooses a form by kindOf(); decode()
 * descends through fromJson(), which chooses by JSON type and, for objects, by their single tag.
 * The two directions mirror each other, so a form changed on one side must change on the other.
 * Both pass the nesting depth down and report what they cannot handle by throwing VarnError.
 */
#include "utils/db/vo/RecordJson.h"

#include "platform/VarnError.h"
#include "utils/db/vo/Record.h"
#include "utils/db/vo/ValueKind.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <limits>

namespace varn::db {
namespace {

// Deep enough for any real record; stops a record that holds itself from exhausting the stack.
constexpr int kMaxDepth = 64;

// Declared ahead because the container helpers and this function call each other.
QJsonValue toJson(const QVariant& value, int depth);

// The outermost value has depth 0, so depths 0 to 64 pass and 65 throws.
void checkDepth(int depth) {
    if (depth > kMaxDepth)
        throw VarnError(QStringLiteral("A structured value is nested too deeply to be stored."));
}

// Members are written as an array of pairs because a QJsonObject sorts its keys and would lose the
// record's order.
QJsonValue recordToJson(const Record& record, int depth) {
    QJsonArray members;
    for (const QString& key : record.keys())
        members.append(QJsonArray{key, toJson(record.value(key), depth + 1)});
    return QJsonObject{{QStringLiteral("r"), members}};
}

// A plain JSON object is enough here, since a QVariantMap is itself sorted by key. The tag tells
// it from a record on reading.
QJsonValue mapToJson(const QVariantMap& map, int depth) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), toJson(it.value(), depth + 1));
    return QJsonObject{{QStringLiteral("m"), object}};
}

QJsonValue listToJson(const QVariantList& list, int depth) {
    QJsonArray array;
    for (const QVariant& element : list)
        array.append(toJson(element, depth + 1));
    return array;
}

QJsonValue integerToJson(const QVariant& value) {
    const bool isUnsigned =
        value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
    // Must come before toLongLong(), which would turn such a value negative and store it without
    // an error.
    if (isUnsigned && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        throw VarnError(QStringLiteral("An integer above 2^63 - 1 cannot be stored."));
    // Passed as a 64-bit integer, since a double is exact only up to 2^53.
    return QJsonValue(qint64(value.toLongLong()));
}

// A hash is copied into a map so that one tag serves both types.
QJsonValue mapOrHashToJson(const QVariant& value, int depth) {
    if (value.typeId() == QMetaType::QVariantMap)
        return mapToJson(value.toMap(), depth);
    QVariantMap map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return mapToJson(map, depth);
}

QJsonValue toJson(const QVariant& value, int depth) {
    checkDepth(depth);
    switch (kindOf(value)) {
    case ValueKind::None:
        return QJsonValue(QJsonValue::Null);
    case ValueKind::Bool:
        return value.toBool();
    case ValueKind::Integer:
        return integerToJson(value);
    case ValueKind::Double:
        // 3.0 becomes {"f":"3"}, and the tag alone keeps it from reading back as an integer. Text
        // also has room for infinities and NaN, which JSON numbers lack.
        return QJsonObject{{QStringLiteral("f"), QString::number(value.toDouble(), 'g',
                                                                 QLocale::FloatingPointShortest)}};
    case ValueKind::Text:
        return value.toString();
    case ValueKind::Date:
        return QJsonValue(qint64(value.toDateTime().toMSecsSinceEpoch()));
    case ValueKind::Record:
        return recordToJson(value.value<Record>(), depth);
    case ValueKind::Map:
        return mapOrHashToJson(value, depth);
    case ValueKind::List:
        return listToJson(value.toList(), depth);
    case ValueKind::Unsupported:
        break;
    }
    throw VarnError(QStringLiteral("A value of type %1 cannot be stored.")
                        .arg(QString::fromLatin1(value.typeName())));
}

// Never returns, so functions with a result may end in a call to it.
[[noreturn]] void malformed(const char* what) {
    throw VarnError(QStringLiteral("The stored structured value is damaged (%1).")
                        .arg(QString::fromLatin1(what)));
}

QVariant fromJson(const QJsonValue& value, int depth);

Record recordFromJson(const QJsonValue& members, int depth) {
    if (!members.isArray())
        malformed("record members are not a list");
    Record record;
    for (const QJsonValue& member : members.toArray()) {
        // toArray() gives an empty array for a member that is not one, so the size test refuses
        // that case too.
        const QJsonArray pair = member.toArray();
        if (pair.size() != 2 || !pair.at(0).isString())
            malformed("a record member is not a key and a value");
        // A key that occurs twice keeps its first place and takes the last value, as set() does.
        record.set(pair.at(0).toString(), fromJson(pair.at(1), depth + 1));
    }
    return record;
}

QVariant mapFromJson(const QJsonValue& members, int depth) {
    if (!members.isObject())
        malformed("map members are not an object");
    QVariantMap map;
    const QJsonObject object = members.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value(), depth + 1));
    return map;
}

QVariant doubleFromJson(const QJsonValue& text) {
    bool ok = false;
    const double d = text.toString().toDouble(&ok);
    // The number must come as text: {"f":3} is refused as well as {"f":"x"}.
    if (!text.isString() || !ok)
        malformed("a double is not a number");
    return d;
}

QVariant taggedFromJson(const QJsonObject& object, int depth) {
    // Exactly one key is required before begin() is read, so an empty object is refused here and
    // never dereferenced.
    if (object.size() != 1)
        malformed("an object has no single tag");
    const QString tag = object.begin().key();
    const QJsonValue content = object.begin().value();
    if (tag == u"r")
        return recordFromJson(content, depth).toVariant();
    if (tag == u"m")
        return mapFromJson(content, depth);
    if (tag == u"f")
        return doubleFromJson(content);
    malformed("unknown tag");
}

QVariant numberFromJson(const QJsonValue& value) {
    const QVariant number = value.toVariant();
    // toVariant() gives a LongLong only for a number held as an integer. 3.5, or a number beyond
    // 64 signed bits, comes as a double and is refused; doubles belong under their tag.
    if (number.typeId() != QMetaType::LongLong)
        malformed("a bare number is not an integer");
    // Gives an int where the value fits, so the width may differ from the one stored; equalTyped()
    // counts both as one kind.
    return integerVariant(number.toLongLong());
}

QVariant listFromJson(const QJsonArray& array, int depth) {
    QVariantList list;
    for (const QJsonValue& element : array)
        list.append(fromJson(element, depth + 1));
    return list;
}

QVariant fromJson(const QJsonValue& value, int depth) {
    // Nesting is counted as in toJson(), one step for each container, so text made by encode()
    // stays within the limit.
    checkDepth(depth);
    switch (value.type()) {
    case QJsonValue::Null:
        return QVariant();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return numberFromJson(value);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return listFromJson(value.toArray(), depth);
    case QJsonValue::Object:
        return taggedFromJson(value.toObject(), depth);
    case QJsonValue::Undefined:
        break;
    }
    malformed("undefined value");
}

} // namespace

QByteArray RecordJson::encode(const QVariant& value) {
    // A QJsonDocument holds only an array or an object at the top, and these three kinds are the
    // ones that produce either.
    if (!isStructured(kindOf(value)))
        throw VarnError(QStringLiteral("Only records, maps and lists have a JSON form here."));
    const QJsonValue json = toJson(value, 0);
    const QJsonDocument doc =
        json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    return doc.toJson(QJsonDocument::Compact);
}

QVariant RecordJson::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        malformed("not JSON");
    // Starts the container readers at depth 0, as encode() does.
    return doc.isArray() ? listFromJson(doc.array(), 0) : taggedFromJson(doc.object(), 0);
}

Record RecordJson::decodeRecord(const QByteArray& json) {
    const auto record = Record::fromVariant(decode(json));
    // A well-formed map or list gets this far and is refused here.
    if (!record)
        malformed("not a record");
    return *record;
}

} // namespace varn::db
