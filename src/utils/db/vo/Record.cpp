/*
 * Keeps each record as an ordered member list plus a hash from key to list place, both behind one
 * shared pointer, so a change made through one handle shows in its copies. Reads look the key up
 * in the hash; set() and remove() must change list and hash together. Comparison comes in two
 * strengths: sameValue() matches ids and counts across numbers, texts and dates, while
 * equalTyped() demands the same kind and descends into nested values. Both sort their arguments
 * with kindOf() first, and the helpers above the methods do the exact number work.
 */
#include "utils/db/vo/Record.h"

#include "utils/db/vo/RecordJson.h"
#include "utils/db/vo/ValueKind.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace varn::db {

// `index` finds a member's place by its key: a saved download of an older build holds tens of
// thousands of members, which a search through the list per member read would take half a
// minute to load.
struct Record::Data {
    // A key occurs once at most, and its place in this list is the number that `index` holds for
    // it.
    QList<Member> members;
    QHash<QString, int> index;
};

namespace {

// True for an unsigned value above 2^63 - 1, which toLongLong() would turn negative. Callers test
// this before they take a signed value.
bool isHugeUnsigned(const QVariant& v) {
    const bool unsignedType = v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong;
    return unsignedType && v.toULongLong() > quint64(std::numeric_limits<qint64>::max());
}

// The exact integer that a number stands for, when it is one that fits 64 signed bits.
std::optional<qint64> exactInteger(const QVariant& v, ValueKind kind) {
    if (kind == ValueKind::Integer)
        return isHugeUnsigned(v) ? std::nullopt : std::optional<qint64>(v.toLongLong());
    const double d = v.toDouble();
    // 3.0 gives 3, while 3.5, infinities and NaN give nothing. The limit lies a little below 2^63
    // (about 9.223e18), so the cast that follows cannot overflow.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(d);
}

// Integral doubles are written as integers first: 3.0 gives "3", and 1e10 gives "10000000000",
// where the 'g' format would write an exponent. 3.5 gives "3.5".
QString canonicalText(const QVariant& number, ValueKind kind) {
    if (isHugeUnsigned(number))
        return QString::number(number.toULongLong());
    if (const auto n = exactInteger(number, kind))
        return QString::number(*n);
    const double d = number.toDouble();
    return std::isnan(d) ? QString() : QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// An integer and a double are compared as integers, since a double cannot tell 2^53 from 2^53 + 1:
// the integer 9007199254740993 and the double 9007199254740992 differ here. A number without an
// exact integer, such as 3.5, equals no integer.
bool numbersEqual(const QVariant& a, ValueKind ka, const QVariant& b, ValueKind kb) {
    if (isHugeUnsigned(a) || isHugeUnsigned(b))
        return isHugeUnsigned(a) && isHugeUnsigned(b) && a.toULongLong() == b.toULongLong();
    if (ka == ValueKind::Double && kb == ValueKind::Double)
        return a.toDouble() == b.toDouble();
    const auto ia = exactInteger(a, ka);
    const auto ib = exactInteger(b, kb);
    return ia && ib && *ia == *ib;
}

bool isNumber(ValueKind k) {
    return k == ValueKind::Integer || k == ValueKind::Double;
}

// Dates take part in comparisons as their milliseconds since the epoch.
QVariant normalisedDate(const QVariant& v, ValueKind& kind) {
    // Changes `kind` along with the value, so the caller must go on with both. An invalid date
    // becomes a member without a value, which sameValue() never matches.
    if (kind != ValueKind::Date)
        return v;
    const QDateTime dt = v.toDateTime();
    kind = dt.isValid() ? ValueKind::Integer : ValueKind::None;
    return dt.isValid() ? QVariant(qlonglong(dt.toMSecsSinceEpoch())) : QVariant();
}

bool mapsEqualTyped(const QVariantMap& a, const QVariantMap& b) {
    // With equal sizes, finding each key of `a` in `b` is enough to show that `b` has no further
    // keys.
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !Record::equalTyped(it.value(), other.value()))
            return false;
    }
    return true;
}

bool listsEqualTyped(const QVariantList& a, const QVariantList& b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), &Record::equalTyped);
}

bool recordsEqualTyped(const Record& a, const Record& b) {
    // One object equals itself without a look at its members, which also ends the walk for a
    // record that holds itself.
    if (a.sameObject(b))
        return true;
    const QStringList keys = a.keys();
    // The key lists are compared in order, so the same members set in another order make a
    // different record.
    if (keys != b.keys())
        return false;
    return std::all_of(keys.cbegin(), keys.cend(), [&](const QString& k) {
        return Record::equalTyped(a.value(k), b.value(k));
    });
}

// Copies a hash into a map, so that both types go through mapsEqualTyped() and a hash can equal a
// map with the same members.
QVariantMap asMap(const QVariant& v) {
    if (v.typeId() != QMetaType::QVariantHash)
        return v.toMap();
    QVariantMap map;
    const QVariantHash hash = v.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

// The other methods use m_data without a null check and rely on the data created here.
Record::Record() : m_data(QSharedPointer<Data>::create()) {}

// Goes through set(), so a key given twice keeps its first place and takes its last value.
Record::Record(std::initializer_list<Member> members) : Record() {
    for (const Member& m : members)
        set(m.first, m.second);
}

int Record::indexOf(const QString& key) const {
    return m_data->index.value(key, -1);
}

QVariant Record::value(const QString& key) const {
    const int i = indexOf(key);
    return i < 0 ? QVariant() : m_data->members.at(i).second;
}

void Record::set(const QString& key, const QVariant& value) {
    const int i = indexOf(key);
    if (i < 0) {
        // The size before the append is the new member's place, so the index entry has to be made
        // first.
        m_data->index.insert(key, int(m_data->members.size()));
        m_data->members.append({key, value});
    } else
        m_data->members[i].second = value;
}

bool Record::contains(const QString& key) const {
    return indexOf(key) >= 0;
}

bool Record::remove(const QString& key) {
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_data->members.removeAt(i);
    m_data->index.remove(key);
    // Members behind the removed one move up by one, and their index entries must follow: removing
    // b from a, b, c takes c from place 2 to 1. The cost grows with the size of the record.
    for (auto it = m_data->index.begin(); it != m_data->index.end(); ++it) {
        if (it.value() > i)
            --it.value();
    }
    return true;
}

QStringList Record::keys() const {
    QStringList keys;
    keys.reserve(m_data->members.size());
    for (const Member& m : m_data->members)
        keys.append(m.first);
    return keys;
}

int Record::size() const {
    return int(m_data->members.size());
}

bool Record::isEmpty() const {
    return m_data->members.isEmpty();
}

Record Record::shallowCopy() const {
    Record copy;
    // The Qt containers share their contents until one side writes, so the copy is cheap, and
    // later set() calls on either record leave the other alone.
    copy.m_data->members = m_data->members;
    copy.m_data->index = m_data->index;
    return copy;
}

bool Record::sameObject(const Record& other) const {
    return m_data == other.m_data;
}

QVariant Record::toVariant() const {
    return QVariant::fromValue(*this);
}

std::optional<Record> Record::fromVariant(const QVariant& value) {
    if (value.typeId() != qMetaTypeId<Record>())
        return std::nullopt;
    return value.value<Record>();
}

// The order of the tests matters. Dates become integers first; missing values are refused before
// equalTyped() could call two of them equal; records and bools are settled before numbers and
// texts meet. "3" and 3.0 match, because canonicalText() gives "3" for the number.
bool Record::sameValue(const QVariant& a, const QVariant& b) {
    ValueKind ka = kindOf(a);
    ValueKind kb = kindOf(b);
    const QVariant va = normalisedDate(a, ka);
    const QVariant vb = normalisedDate(b, kb);
    if (ka == ValueKind::None || kb == ValueKind::None)
        return false;
    if (ka == ValueKind::Record || kb == ValueKind::Record)
        return ka == kb && va.value<Record>().sameObject(vb.value<Record>());
    if (ka == ValueKind::Bool || kb == ValueKind::Bool)
        return ka == kb && va.toBool() == vb.toBool();
    if (isNumber(ka) && isNumber(kb))
        return numbersEqual(va, ka, vb, kb);
    if (isNumber(ka) && kb == ValueKind::Text)
        return canonicalText(va, ka) == vb.toString();
    if (ka == ValueKind::Text && isNumber(kb))
        return va.toString() == canonicalText(vb, kb);
    return equalTyped(va, vb);
}

std::optional<qint64> Record::integerValue(const QVariant& value) {
    const ValueKind kind = kindOf(value);
    if (isNumber(kind))
        return exactInteger(value, kind);
    // A date yields nothing here, although sameValue() counts it as an integer.
    if (kind != ValueKind::Text)
        return std::nullopt;
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    // Writing the number back and comparing refuses texts that parse but are not canonical, such
    // as "03" or "+3".
    return ok && QString::number(n) == value.toString() ? std::optional<qint64>(n) : std::nullopt;
}

bool Record::equalTyped(const QVariant& a, const QVariant& b) {
    const ValueKind ka = kindOf(a);
    if (ka != kindOf(b))
        return false;
    switch (ka) {
    case ValueKind::None:
        return true;
    case ValueKind::Bool:
        return a.toBool() == b.toBool();
    case ValueKind::Integer:
        return numbersEqual(a, ka, b, ka);
    case ValueKind::Double:
        // NaN equals NaN here, unlike in sameValue(): a NaN that reads back as NaN is unchanged.
        return a.toDouble() == b.toDouble() ||
               (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    case ValueKind::Text:
        return a.toString() == b.toString();
    case ValueKind::Date:
        return a.toDateTime() == b.toDateTime();
    case ValueKind::Record:
        return recordsEqualTyped(a.value<Record>(), b.value<Record>());
    case ValueKind::Map:
        return mapsEqualTyped(asMap(a), asMap(b));
    case ValueKind::List:
        return listsEqualTyped(a.toList(), b.toList());
    case ValueKind::Unsupported:
        break;
    }
    return a == b;
}

QByteArray Record::toJson() const {
    return RecordJson::encode(toVariant());
}

Record Record::fromJson(const QByteArray& json) {
    return RecordJson::decodeRecord(json);
}

std::optional<qint64> Record::position(const QString& key) {
    // Eighteen digits at most stay below 10^18, so the conversion to 64 bits cannot overflow. "0"
    // passes, "01" does not.
    if (key.isEmpty() || key.size() > 18 || (key.size() > 1 && key.front() == u'0'))
        return std::nullopt;
    const bool digits =
        std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? std::optional<qint64>(key.toLongLong()) : std::nullopt;
}

QStringList Record::positionKeys() const {
    QList<std::pair<qint64, QString>> found;
    for (const Member& m : m_data->members) {
        if (const auto p = position(m.first))
            found.append({*p, m.first});
    }
    // Pairs sort by their number first. Canonical keys never share a number, so the text does not
    // affect the order.
    std::sort(found.begin(), found.end());
    QStringList keys;
    for (const auto& entry : found)
        keys.append(entry.second);
    return keys;
}

} // namespace varn::db
