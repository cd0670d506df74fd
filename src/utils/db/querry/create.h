#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"

namespace varn::db::querry {

// For a new file: runs each registered table's create statement, in index order, and then its
// populate statement when there is one.
class create : public SingleInstance<create> {
public:
    void execute(DB_Internal);
    // One table's create and populate statements, also used where a table turns out missing.
    static void createTable(int tableIndex);
};

} // namespace varn::db::querry
