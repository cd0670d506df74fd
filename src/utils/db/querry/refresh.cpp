#include "utils/db/querry/refresh.h"

#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/querry/find.h"
#include "utils/db/vo/RecordJson.h"
#include "utils/db/vo/ValueKind.h"
#include "utils/db/vo/dbVo.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace varn::db::querry {
namespace {

qint64 dataVersion(Connection& connection) {
    Statement pragma(connection, QStringLiteral("PRAGMA data_version"));
    if (!pragma.step())
        connection.fail(QStringLiteral("Reading the data version"));
    return pragma.textColumn(0).toLongLong();
}

// A scalar as the file keeps it: a bool as 0/1, a date as its milliseconds.
QVariant storedScalar(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::Bool:
        return qlonglong(value.toBool() ? 1 : 0);
    case ValueKind::Date:
        return value.toDateTime().toMSecsSinceEpoch();
    default:
        return value;
    }
}

// Whether a listed value and the value read back from the file are one stored value: a record
// of this process keeps the forms it was given (an integer count, a date) where the file gives
// back text or numbers.
bool sameStored(const QVariant& listed, const QVariant& read) {
    const ValueKind a = kindOf(listed);
    const ValueKind b = kindOf(read);
    if (a == ValueKind::None || b == ValueKind::None)
        return a == b;
    if (isStructured(a) || isStructured(b)) {
        if (!isStructured(a) || !isStructured(b))
            return false;
        try {
            return RecordJson::encode(listed) == RecordJson::encode(read);
        } catch (const VarnError&) {
            return false;
        }
    }
    return Record::sameValue(storedScalar(listed), storedScalar(read));
}

bool sameRow(const Record& listed, const Record& read) {
    const QStringList listedKeys = listed.keys();
    QSet<QString> members(listedKeys.cbegin(), listedKeys.cend());
    for (const QString& key : read.keys())
        members.insert(key);
    for (const QString& key : std::as_const(members)) {
        if (!sameStored(listed.value(key), read.value(key)))
            return false;
    }
    return true;
}

// The file's rows, each unchanged one as the record already listed.
QList<Record> keepingUnchanged(const TableListModel& list, const QList<Record>& read) {
    QHash<qint64, Record> listed;
    for (const Record& row : list.rows()) {
        if (const auto id = Record::integerValue(row.value(ID_COLUMN)))
            listed.insert(*id, row);
    }
    QList<Record> rows;
    for (const Record& row : read) {
        const auto id = Record::integerValue(row.value(ID_COLUMN));
        const auto it = id ? listed.constFind(*id) : listed.constEnd();
        rows.append(it != listed.constEnd() && sameRow(*it, row) ? *it : row);
    }
    return rows;
}

bool holdsExactly(const TableListModel& list, const QList<Record>& rows) {
    if (list.count() != rows.size())
        return false;
    for (int i = 0; i < rows.size(); ++i) {
        if (!list.rows().at(i).sameObject(rows.at(i)))
            return false;
    }
    return true;
}

} // namespace

bool refresh::execute(DB_Internal) {
    dbVo& vo = dbVo::instance();
    if (!vo.isLoaded())
        return false;
    Connection& connection = RowOperation::connection(vo);
    // Read before the rows: a commit that lands between them shows as a new version next time.
    const qint64 version = dataVersion(connection);
    if (m_version == version)
        return false;
    QList<QList<Record>> tables;
    for (int i = 0; i < vo.dbTable().size(); ++i)
        tables.append(find::currentRows(i));
    m_version = version;
    ++m_reads;
    // Every list first, then the notifications: a listener sees all three as the file is now.
    QList<int> changed;
    for (int i = 0; i < tables.size(); ++i) {
        TableListModel& list = vo.rowList(i);
        const QList<Record> rows = keepingUnchanged(list, tables.at(i));
        if (holdsExactly(list, rows))
            continue;
        list.assignRows(rows);
        changed.append(i);
    }
    for (int i : std::as_const(changed))
        RowOperation::notify(vo, i);
    return true;
}

void refresh::remember(DB_Internal, Connection& connection) {
    m_version = dataVersion(connection);
}

} // namespace varn::db::querry
