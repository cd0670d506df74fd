/*
 * Writes a record as a new row and then lists it. The order matters: the id exists only after the
 * statement has run, and it is set before the record joins the list.
 */
#include "utils/db/querry/insert.h"

#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/ValueKind.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while executing the insert statement.";
}

void insert::execute(DB_Internal, const Record& record, int tableIndex) {
    dbVo& vo = dbVo::instance();
    TableListModel& rows = vo.rowList(tableIndex);
    const TableSchema& schema = vo.schema(tableIndex);
    const QString addRow = vo.descriptor(tableIndex).value(QStringLiteral("addRow")).toString();
    Connection& connection = RowOperation::connection(vo);
    // This runs on every insert, so the create text must accept a table that already exists. The
    // populate text is not run here.
    RowOperation::logged(kFailed, [&] { connection.execScript(schema.createStatement()); });
    Statement statement =
        RowOperation::logged(kFailed, [&] { return Statement(connection, addRow); });
    statement.bindRecord(record, schema);
    RowOperation::logged(kFailed, [&] { statement.run(); });
    updatePrimeryKey(record, connection.lastInsertRowId());
    rows.append(record);
    RowOperation::notify(vo, tableIndex);
}

void insert::updatePrimeryKey(const Record& record, qint64 rowId) {
    // A copied Record refers to the same members, so setting the id on the copy also gives it to
    // the caller's const record.
    Record target = record;
    target.set(ID_COLUMN, integerVariant(rowId));
}

} // namespace varn::db::querry
