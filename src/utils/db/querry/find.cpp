/*
 * Reads whole tables: execute builds the row lists at loading, and currentRows gives refresh plain
 * records to compare with those lists. Both select every column, convert the rows by the table's
 * schema and pass them through amend::apply, so the two results are comparable. Both use the
 * connection in dbVo, which must be set first.
 */
#include "utils/db/querry/find.h"

#include "utils/db/Connection.h"
#include "utils/db/Statement.h"
#include "utils/db/querry/amend.h"
#include "utils/db/querry/create.h"
#include "utils/db/vo/dbVo.h"

#include <vector>

namespace varn::db::querry {
namespace {

// Quotes inside the name are doubled, so a"b becomes "a""b" and stays one identifier.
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

QString tableName(int tableIndex) {
    return dbVo::instance().descriptor(tableIndex).value(QStringLiteral("tableName")).toString();
}

QList<Record> readAll(Statement& select, int tableIndex) {
    QList<Record> rows;
    // The selects name no order, so the rows come as the engine scans the table.
    while (select.step())
        rows.append(select.row(dbVo::instance().schema(tableIndex)));
    return rows;
}

std::unique_ptr<TableListModel> load(int tableIndex) {
    Connection& connection = *dbVo::instance().dbConnection();
    const QString name = tableName(tableIndex);
    if (!tableExists(connection, name))
        create::createTable(tableIndex);
    Statement select(connection, QStringLiteral("SELECT * FROM ") + quotedName(name));
    QList<Record> rows = readAll(select, tableIndex);
    amend::apply(connection, tableIndex, rows);
    // The column names come from the statement, not from a row, so an empty table has them too.
    return std::make_unique<TableListModel>(select.columnNames(), rows);
}

} // namespace

QList<Record> find::currentRows(int tableIndex) {
    Connection& connection = *dbVo::instance().dbConnection();
    const QString name = tableName(tableIndex);
    if (!tableExists(connection, name))
        return {};
    Statement select(connection, QStringLiteral("SELECT * FROM ") + quotedName(name));
    QList<Record> rows = readAll(select, tableIndex);
    amend::apply(connection, tableIndex, rows);
    return rows;
}

void find::execute(DB_Internal) {
    dbVo& vo = dbVo::instance();
    // If the third table fails to load, the two lists already built are discarded with this
    // vector.
    std::vector<std::unique_ptr<TableListModel>> lists;
    for (int i = 0; i < vo.dbTable().size(); ++i)
        lists.push_back(load(i));
    // setDbTableData is given no index, so the lists must be handed over in table order.
    for (auto& list : lists)
        vo.setDbTableData(std::move(list));
}

} // namespace varn::db::querry
