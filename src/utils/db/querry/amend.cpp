/*
 * Reads the side rows of a table and lets its RowAmendment work them into rows just read, and runs
 * single statements that write such side rows. find and readRow call apply after their own select,
 * while row goes the other way: first the file, then the list, then the notification.
 */
#include "utils/db/querry/amend.h"

#include "utils/db/Connection.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/dbVo.h"

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while writing a mark of a row.";
constexpr const char* kReadFailed = "An error occured while reading the marks of a table.";
} // namespace

void amend::apply(Connection& connection, int tableIndex, QList<Record>& rows) {
    const RowAmendment* amendment = dbVo::instance().amendment(tableIndex);
    // With no rows to amend, the side table is not queried at all.
    if (!amendment || rows.isEmpty())
        return;
    QList<Record> marks;
    RowOperation::logged(kReadFailed, [&] {
        Statement select(connection, amendment->select);
        // The side rows are read with an empty TableSchema, just as row binds its parameters with
        // one: the listed table's schema does not describe them.
        while (select.step())
            marks.append(select.row(TableSchema()));
    });
    if (!marks.isEmpty())
        amendment->apply(marks, rows);
}

void amend::row(DB_Internal, int tableIndex, const QVariant& id, const QString& sql,
                const Record& parameters) {
    dbVo& vo = dbVo::instance();
    TableListModel& rows = vo.rowList(tableIndex);
    Connection& connection = RowOperation::connection(vo);
    Statement statement = RowOperation::logged(kFailed, [&] { return Statement(connection, sql); });
    statement.bindRecord(parameters, TableSchema());
    RowOperation::logged(kFailed, [&] { statement.run(); });
    const int index = rows.indexOfId(id);
    // The engine's count belongs to the latest insert, update or delete on this connection, so it
    // is read before any other statement can run there.
    if (sqlite3_changes(connection.handle()) == 0) {
        if (index >= 0) {
            rows.removeAt(index);
            RowOperation::notify(vo, tableIndex);
        }
        throw MissingRowError(
            QStringLiteral("The row with the id %1 of the table %2 is no longer in the database "
                           "%3: another program removed it, and it is not marked.")
                .arg(id.toString(),
                     vo.descriptor(tableIndex).value(QStringLiteral("tableName")).toString(),
                     connection.path()));
    }
    // A row that was written but is not listed gives a negative index: the list is left alone and
    // the notification still goes out.
    if (index >= 0)
        rows.replaceAt(index, rows.at(index));
    RowOperation::notify(vo, tableIndex);
}

} // namespace varn::db::querry
