#include "utils/db/querry/find.h"

#include "utils/db/Connection.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/create.h"
#include "utils/db/vo/dbVo.h"

#include <vector>

namespace varn::db::querry {
namespace {

QString quotedName(QString name) {
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Only a missing table is created: any other failure to read (a damaged page) must reach the
// caller rather than be mistaken for a missing table.
bool tableExists(Connection& connection, const QString& name) {
    Statement exists(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                                "AND name = :name"));
    exists.bind(QStringLiteral("name"), name, TableSchema::Kind::Text);
    return exists.step();
}

std::unique_ptr<TableListModel> load(int tableIndex) {
    dbVo& vo = dbVo::instance();
    Connection& connection = *vo.dbConnection();
    const QString name = vo.descriptor(tableIndex).value(QStringLiteral("tableName")).toString();
    if (!tableExists(connection, name))
        create::createTable(tableIndex);
    Statement select(connection, QStringLiteral("SELECT * FROM ") + quotedName(name));
    QList<Record> rows;
    while (select.step())
        rows.append(select.row(vo.schema(tableIndex)));
    return std::make_unique<TableListModel>(select.columnNames(), rows);
}

} // namespace

void find::execute(DB_Internal) {
    dbVo& vo = dbVo::instance();
    std::vector<std::unique_ptr<TableListModel>> lists;
    for (int i = 0; i < vo.dbTable().size(); ++i)
        lists.push_back(load(i));
    for (auto& list : lists)
        vo.setDbTableData(std::move(list));
}

} // namespace varn::db::querry
