/*
 * Packs a table's index, name and SQL texts into one Record, without checking or running them.
 */
#include "utils/db/tableFactory.h"

namespace varn::db {

Record tableFactory::createObject(int tableIndex, const QString& tableName,
                                  const QString& createTable, const QString& populateTable,
                                  const QString& addRow, const QString& updateRow,
                                  const QString& deleteRow) {
    // The statement classes look the texts up by these keys, as insert does with addRow, so a key
    // must be renamed in both places.
    return Record{{QStringLiteral("tableIndex"), tableIndex},
                  {QStringLiteral("tableName"), tableName},
                  {QStringLiteral("createTable"), createTable},
                  {QStringLiteral("populateTable"), populateTable},
                  {QStringLiteral("addRow"), addRow},
                  {QStringLiteral("updateRow"), updateRow},
                  {QStringLiteral("deleteRow"), deleteRow}};
}

} // namespace varn::db
