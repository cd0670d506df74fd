/*
 * Writes a changed record to the file and then to the list. A request enters paramArr in execute,
 * is taken out by checkNext and carried out by run, which compares the engine's change count with
 * zero to tell a written row from one that is gone.
 */
#include "utils/db/querry/update.h"

#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/dbVo.h"

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while executing the update statement.";
}

void update::execute(DB_Internal, const Record& record, int tableIndex) {
    paramArr.append({record, tableIndex});
    // There may be no connection yet; run then obtains one through RowOperation.
    const Connection* shared = dbVo::instance().dbConnection();
    if (!shared || !shared->inTransaction())
        checkNext();
}

void update::checkNext() {
    if (paramArr.isEmpty())
        return;
    // The request leaves the list before it runs, so one that throws is not left behind to be
    // tried again.
    const auto [record, tableIndex] = paramArr.takeLast();
    run(record, tableIndex);
}

void update::run(const Record& record, int tableIndex) {
    dbVo& vo = dbVo::instance();
    TableListModel& rows = vo.rowList(tableIndex);
    const QString updateRow =
        vo.descriptor(tableIndex).value(QStringLiteral("updateRow")).toString();
    Connection& connection = RowOperation::connection(vo);
    Statement statement =
        RowOperation::logged(kFailed, [&] { return Statement(connection, updateRow); });
    // Binding stays outside logged, as the debug line is meant for failures of the statement
    // itself.
    statement.bindRecord(record, vo.schema(tableIndex));
    RowOperation::logged(kFailed, [&] { statement.run(); });
    const int index = getIndexFromPrimaryKey(rows, record);
    // The engine counts matched rows, even when the new values equal the old ones, so zero means
    // that no row has this id. The count must be read before another statement changes it.
    if (sqlite3_changes(connection.handle()) == 0) {
        // The list is corrected before the throw, so a caller that catches the error already finds
        // the row gone.
        forgetMissingRow(rows, index, tableIndex);
        throw MissingRowError(
            QStringLiteral("The row with the id %1 of the table %2 is no longer in the database "
                           "%3: another program removed it, and it is not written again.")
                .arg(record.value(ID_COLUMN).toString(),
                     vo.descriptor(tableIndex).value(QStringLiteral("tableName")).toString(),
                     connection.path()));
    }
    if (index >= 0)
        rows.replaceAt(index, record);
    RowOperation::notify(vo, tableIndex);
    statement.clearBindings();
}

// The list follows the file: a row it no longer holds is not offered again.
void update::forgetMissingRow(TableListModel& rows, int index, int tableIndex) {
    // A row that was not listed changes no list, so nothing is sent.
    if (index < 0)
        return;
    rows.removeAt(index);
    RowOperation::notify(dbVo::instance(), tableIndex);
}

int update::getIndexFromPrimaryKey(const TableListModel& rows, const Record& record) {
    return rows.indexOfId(record.value(ID_COLUMN));
}

} // namespace varn::db::querry
