#include "utils/db/querry/update.h"

#include "utils/db/Connection.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {
namespace {
constexpr const char* kFailed = "An error occured while executing the update statement.";
}

void update::execute(DB_Internal, const Record& record, int tableIndex) {
    paramArr.append({record, tableIndex});
    const Connection* shared = dbVo::instance().dbConnection();
    if (!shared || !shared->inTransaction())
        checkNext();
}

void update::checkNext() {
    if (paramArr.isEmpty())
        return;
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
    statement.bindRecord(record, vo.schema(tableIndex));
    RowOperation::logged(kFailed, [&] { statement.run(); });
    const int index = getIndexFromPrimaryKey(rows, record);
    if (index >= 0)
        rows.replaceAt(index, record);
    RowOperation::notify(vo, tableIndex);
    statement.clearBindings();
}

int update::getIndexFromPrimaryKey(const TableListModel& rows, const Record& record) {
    return rows.indexOfId(record.value(QStringLiteral("id")));
}

} // namespace varn::db::querry
