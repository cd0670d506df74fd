#pragma once

#include <QHash>
#include <QString>

namespace varn::db {

// What the layer knows of a table's columns, read from the table's create statement.
//
// Create statements declare the column types `int`, `String`, `Object` and `Boolean`, which the
// database engine (SQLite 3.15) does not know as such: it refuses `int PRIMARY KEY
// AUTOINCREMENT` and gives `String` numeric affinity ('007' would read back as 7). The statement
// run against the file is therefore rewritten, type word only: `int` -> INTEGER (so an
// auto-increment key is the row id), `String` -> TEXT, `Object` -> TEXT, `Boolean` -> INTEGER.
// Other type words stay as written. The kinds remembered per column decide how values read
// back: an Object column's text is decoded as the JSON form of a structured value, a Boolean
// column's 0/1 reads back as false/true.
class TableSchema {
public:
    enum class Kind { Plain, Integer, Text, Boolean, Object };

    static TableSchema fromCreateStatement(const QString& createStatement);

    const QString& createStatement() const { return m_create; }
    Kind kindOf(const QString& column) const { return m_kinds.value(column, Kind::Plain); }

private:
    QString m_create;
    QHash<QString, Kind> m_kinds;
};

} // namespace varn::db
