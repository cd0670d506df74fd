/*
 * Reduces the many QVariant types to the few kinds that comparison and JSON storage tell apart,
 * and picks the width for integers that are read back.
 */
#include "utils/db/vo/ValueKind.h"

#include "utils/db/vo/Record.h"

#include <QDateTime>
#include <limits>

namespace varn::db {

ValueKind kindOf(const QVariant& value) {
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return ValueKind::None;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Bool;
    // The char types count as numbers here, as in C++; a QChar is not among them and ends as
    // Unsupported.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Double;
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::QDateTime:
        return ValueKind::Date;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return ValueKind::Map;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return ValueKind::List;
    default:
        break;
    }
    // The id of a custom type is assigned at run time, so it cannot be a case label.
    if (value.typeId() == qMetaTypeId<Record>())
        return ValueKind::Record;
    return ValueKind::Unsupported;
}

// 2147483647 is held as an int, 2147483648 as a qlonglong.
QVariant integerVariant(qint64 value) {
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return QVariant(int(value));
    return QVariant(qlonglong(value));
}

} // namespace varn::db
