#pragma once

#include <QString>

namespace varn::db {

// The column every table keys its rows by, and the record member that carries it: the row id
// that SQLite gives a row on insert. Rows and records match by its value (3 matches "3").
inline const QString ID_COLUMN = QStringLiteral("id");

} // namespace varn::db
