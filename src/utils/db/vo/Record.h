#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>

namespace varn::db {

// A keyed record shared by handle: copying a Record copies the handle, so every copy sees and
// makes the same changes (a queue entry marked done through one holder is done for all, and a
// row list holds the very record that was inserted). Members keep the order in which they were
// first set; setting an existing member again keeps its place.
//
// A member holds a QVariant: text, bool, an integer, a double, a date, or a structured value
// (a nested Record, a QVariantMap or a QVariantList of any of these). An invalid QVariant is a
// member that holds no value.
class Record {
public:
    using Member = std::pair<QString, QVariant>;

    Record();
    Record(std::initializer_list<Member> members);

    QVariant value(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    bool remove(const QString& key);
    QStringList keys() const;
    int size() const;
    bool isEmpty() const;

    // A new record with the same members in the same order; nested structured values are shared.
    Record shallowCopy() const;
    // True when both handles name the same record object.
    bool sameObject(const Record& other) const;

    QVariant toVariant() const;
    // The record held by a QVariant, or nothing when it holds something else.
    static std::optional<Record> fromVariant(const QVariant& value);

    // Ids and counts compared by value: a number equals the text that is its canonical decimal
    // form ("3" equals 3, "03", " 3" and "3.0" do not); numbers compare by numeric value; texts
    // by their characters; a date counts as its milliseconds since the epoch; a bool equals only
    // a bool. A member that holds no value equals nothing, so a record without an id never
    // matches. Records compare as objects (sameObject).
    static bool sameValue(const QVariant& a, const QVariant& b);
    // The integer that a value stands for by the same rule: an integral number, or the canonical
    // decimal text of one. Nothing for any other value ("03", "3.5", true, no value).
    static std::optional<qint64> integerValue(const QVariant& value);

    // Deep equality that also demands the same kind of value member by member (bool, integer,
    // double, text, record, map, list); integers of different widths count as one kind. Records
    // compare their members in order. Used to check that a stored value reads back unchanged.
    static bool equalTyped(const QVariant& a, const QVariant& b);

    // The JSON form of this record (see RecordJson for the encoding); fromJson throws
    // varn::VarnError on text that is not such an encoding.
    QByteArray toJson() const;
    static Record fromJson(const QByteArray& json);

    // Position keys: "0", "1", ... "10" name positions in a list kept as a record. A position is
    // a canonical non-negative decimal (no sign, no leading zero, no blank).
    static std::optional<qint64> position(const QString& key);
    // The members whose keys are positions, ordered as numbers ("9" before "10").
    QStringList positionKeys() const;

private:
    struct Data;
    int indexOf(const QString& key) const;

    QSharedPointer<Data> m_data;
};

} // namespace varn::db

Q_DECLARE_METATYPE(varn::db::Record)
