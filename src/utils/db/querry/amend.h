#pragma once

#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

#include <QList>
#include <QString>

namespace varn::db {
class Connection;
}

namespace varn::db::querry {

// The side rows of a listed table (see RowAmendment): reading them into the rows read, and
// writing one for a listed row.
class amend {
public:
    // Applies the table's amendment, if it has one, to rows just read from the file.
    static void apply(Connection& connection, int tableIndex, QList<Record>& rows);

    // Runs `sql`, one statement on the table's side table with the members of `parameters`
    // bound as its parameters, for the listed row with `id`, which the caller has changed in
    // memory already. A statement that changes no row means that the file no longer holds that
    // row (the statement is written to change nothing then): as with an update, the listed row
    // leaves its list with "dbupdatedone" and MissingRowError is thrown. Otherwise the listed
    // row is reported changed (TableListModel::replaceAt) and "dbupdatedone" is sent.
    static void row(DB_Internal, int tableIndex, const QVariant& id, const QString& sql,
                    const Record& parameters);
};

} // namespace varn::db::querry
