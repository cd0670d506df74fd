#pragma once

#include "utils/db/vo/Record.h"

#include <QString>

namespace varn::db {

// Makes table descriptors: records with the members tableIndex, tableName, createTable,
// populateTable (empty text: none), addRow, updateRow and deleteRow. Registering a descriptor
// with the facade adds dropTable.
//
// The create statement declares column types as `int`, `String`, `Object` or `Boolean`; see
// TableSchema for how they are stored and read back. The row statements name their values as
// parameters ":column"; the update and delete statements find the row by ":id".
class tableFactory {
public:
    static Record createObject(int tableIndex, const QString& tableName, const QString& createTable,
                               const QString& populateTable, const QString& addRow,
                               const QString& updateRow, const QString& deleteRow);
};

} // namespace varn::db
