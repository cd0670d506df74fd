#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

namespace varn::db::querry {

// Inserts a record as a new row. The table is created first if it is missing (after a drop).
// On success the record itself receives the new id and becomes the last element of the table's
// list, then "dbupdatedone" is sent; on failure neither the record nor the list changes.
class insert : public SingleInstance<insert> {
public:
    void execute(DB_Internal, const Record& record, int tableIndex);

private:
    static void updatePrimeryKey(const Record& record, qint64 rowId);
};

} // namespace varn::db::querry
