#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

#include <QList>
#include <utility>

namespace varn::db {
class TableListModel;
}

namespace varn::db::querry {

// Updates the row whose id equals the record's id. Requests go through the pending list
// paramArr; as the layer never opens a transaction, each runs at once, in the order requested.
// On success the list element with that id (by value) is replaced by the record and
// "dbupdatedone" is sent; on failure the list is unchanged and nothing is sent. When the file
// holds no row with that id (another process removed it), nothing is written, the listed row of
// that id (if any) is removed with "dbupdatedone", and MissingRowError is thrown.
class update : public SingleInstance<update> {
public:
    void execute(DB_Internal, const Record& record, int tableIndex);

private:
    void checkNext();
    void run(const Record& record, int tableIndex);
    static void forgetMissingRow(TableListModel& rows, int index, int tableIndex);
    static int getIndexFromPrimaryKey(const TableListModel& rows, const Record& record);

    QList<std::pair<Record, int>> paramArr;
};

} // namespace varn::db::querry
