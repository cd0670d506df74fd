/*
 * Runs the registered tables' create and populate scripts over the connection held by dbVo, which
 * must be set beforehand because createTable opens none.
 */
#include "utils/db/querry/create.h"

#include "utils/db/Connection.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {

void create::execute(DB_Internal) {
    for (int i = 0; i < dbVo::instance().dbTable().size(); ++i)
        createTable(i);
}

void create::createTable(int tableIndex) {
    dbVo& vo = dbVo::instance();
    Connection& connection = *vo.dbConnection();
    connection.execScript(vo.schema(tableIndex).createStatement());
    const QString populate =
        vo.descriptor(tableIndex).value(QStringLiteral("populateTable")).toString();
    // A populate text of nothing but whitespace counts as none.
    if (!populate.trimmed().isEmpty())
        connection.execScript(populate);
}

} // namespace varn::db::querry
