/*
 * Deletes one row, first from the list and then from the file. The statement is prepared and bound
 * before the list is touched, so an error in either step leaves the list as it was.
 */
#include "utils/db/querry/deleteRow.h"

#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while executing the delete statement.";
}

void deleteRow::execute(DB_Internal, const Record& record, int tableIndex) {
    dbVo& vo = dbVo::instance();
    TableListModel& rows = vo.rowList(tableIndex);
    const QString deleteSql =
        vo.descriptor(tableIndex).value(QStringLiteral("deleteRow")).toString();
    Connection& connection = RowOperation::connection(vo);
    Statement statement =
        RowOperation::logged(kFailed, [&] { return Statement(connection, deleteSql); });
    statement.bindRowId(record.value(ID_COLUMN), vo.schema(tableIndex).kindOf(ID_COLUMN));
    const int index = getIndexFromPrimaryKey(rows, record);
    // A row missing from the list is still deleted from the file.
    if (index >= 0)
        rows.removeAt(index);
    // A delete that matches no row is no error to the engine, so the notification follows then
    // too.
    RowOperation::logged(kFailed, [&] { statement.run(); });
    RowOperation::notify(vo, tableIndex);
}

int deleteRow::getIndexFromPrimaryKey(const TableListModel& rows, const Record& record) {
    return rows.indexOfId(record.value(ID_COLUMN));
}

} // namespace varn::db::querry
