/*
 * Reads one row by id straight from the file and amends it as find does, so the result has the
 * same form as a listed row.
 */
#include "utils/db/querry/readRow.h"

#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/querry/amend.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {
namespace {

constexpr const char* kFailed = "An error occured while reading a row.";

QString quotedName(QString name) {
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

std::optional<Record> readRow::execute(DB_Internal, const QVariant& id, int tableIndex) {
    dbVo& vo = dbVo::instance();
    vo.rowList(tableIndex); // only a file that was loaded is read: a failed one is left alone
    const QString table = vo.descriptor(tableIndex).value(QStringLiteral("tableName")).toString();
    const TableSchema& schema = vo.schema(tableIndex);
    Connection& connection = RowOperation::connection(vo);
    return RowOperation::logged(kFailed, [&]() -> std::optional<Record> {
        // arg applies to the last literal only and fills both places, giving WHERE id = :id for a
        // column named id; a %1 in the table name is not replaced.
        Statement select(connection, QStringLiteral("SELECT * FROM ") + quotedName(table) +
                                         QStringLiteral(" WHERE %1 = :%1").arg(ID_COLUMN));
        select.bindRowId(id, schema.kindOf(ID_COLUMN));
        if (!select.step())
            return std::nullopt;
        // amend::apply works on a list, so the single row is wrapped in one. If reading its marks
        // fails, both debug lines are written, the inner one first.
        QList<Record> rows{select.row(schema)};
        amend::apply(connection, tableIndex, rows);
        return rows.first();
    });
}

} // namespace varn::db::querry
