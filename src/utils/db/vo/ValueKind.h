#pragma once

#include <QVariant>

namespace varn::db {

// The kinds of value a record member may hold. Integers of every width are one kind; a QString
// list counts as a list.
enum class ValueKind { None, Bool, Integer, Double, Text, Date, Record, Map, List, Unsupported };

ValueKind kindOf(const QVariant& value);

// True for the kinds stored whole in one column as their JSON form.
inline bool isStructured(ValueKind kind) {
    return kind == ValueKind::Record || kind == ValueKind::Map || kind == ValueKind::List;
}

// An integer as a QVariant of the narrowest of int and qlonglong, so values read back from the
// file or from JSON have one shape whatever their size.
QVariant integerVariant(qint64 value);

} // namespace varn::db
