#pragma once

#include "utils/db/DB_Internal.h"
#include "utils/db/SingleInstance.h"

namespace varn::db::querry {

// Loads every registered table, in index order, into a new row list whose roles are the table's
// columns. A table missing from the file is created (and populated) first. The lists join
// dbTableData only once every table has loaded.
class find : public SingleInstance<find> {
public:
    void execute(DB_Internal);
};

} // namespace varn::db::querry
