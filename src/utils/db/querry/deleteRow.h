#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

namespace varn::db {
class TableListModel;
}

namespace varn::db::querry {

// Deletes the row whose id equals the record's id; only :id is bound. The list element with
// that id (by value) is removed before the statement runs and stays removed if it fails (the
// next start loads the file again); "dbupdatedone" is sent on success only.
class deleteRow : public SingleInstance<deleteRow> {
public:
    void execute(DB_Internal, const Record& record, int tableIndex);

private:
    static int getIndexFromPrimaryKey(const TableListModel& rows, const Record& record);
};

} // namespace varn::db::querry
