#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

#include <QList>

namespace varn::db::querry {

// Loads every registered table, in index order, into a new row list whose roles are the table's
// columns. A table missing from the file is created (and populated) first. The lists join
// dbTableData only once every table has loaded.
class find : public SingleInstance<find> {
public:
    void execute(DB_Internal);
    // A registered table's rows as the file holds them now, in the file's order; none for a
    // table missing from the file (dropped by another process), which is not created here.
    static QList<Record> currentRows(int tableIndex);
};

} // namespace varn::db::querry
