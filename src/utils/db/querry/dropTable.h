#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"

namespace varn::db::querry {

// Drops a whole table. Its list is emptied before the statement runs and stays empty if it
// fails; "dbupdatedone" is sent on success only. The next insert creates the table again.
class dropTable : public SingleInstance<dropTable> {
public:
    void execute(DB_Internal, int tableIndex);
};

} // namespace varn::db::querry
