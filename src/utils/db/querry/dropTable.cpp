/*
 * Empties a table's row list, runs the drop text of its descriptor and then notifies. The list and
 * the connection are obtained before the clearing, so an error in getting either leaves the list
 * as it was.
 */
#include "utils/db/querry/dropTable.h"

#include "utils/db/Connection.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while executing the drop table statement.";
}

void dropTable::execute(DB_Internal, int tableIndex) {
    dbVo& vo = dbVo::instance();
    TableListModel& rows = vo.rowList(tableIndex);
    Connection& connection = RowOperation::connection(vo);
    const QString drop = vo.descriptor(tableIndex).value(QStringLiteral("dropTable")).toString();
    rows.clear();
    RowOperation::logged(kFailed, [&] { connection.execScript(drop); });
    RowOperation::notify(vo, tableIndex);
}

} // namespace varn::db::querry
