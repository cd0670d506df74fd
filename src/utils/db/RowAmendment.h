#pragma once

#include "utils/db/vo/Record.h"

#include <QList>
#include <QString>
#include <functional>

namespace varn::db {

// Small rows kept beside a listed table's rows that change how those rows read, so that a
// small change of a large row (one entry of a long queue done) writes one small row instead of
// the large one again. Whenever the layer reads the table's rows from the file (loading,
// refresh, readRow) it also runs `select`, which reads every such row of the side table, and
// hands them to `apply` before anything else sees the rows read; a table's lists thus always
// show the rows as amended, and a refresh compares like with like.
struct RowAmendment {
    QString select;
    // marks: the side rows read, members named after the select's columns; rows: the table's
    // rows just read, to be changed in place.
    std::function<void(const QList<Record>& marks, QList<Record>& rows)> apply;
};

} // namespace varn::db
