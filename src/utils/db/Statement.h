#pragma once

#include "utils/db/TableSchema.h"
#include "utils/db/vo/Record.h"

#include <QByteArray>
#include <QStringList>

struct sqlite3_stmt;

namespace varn::db {

class Connection;

// One prepared statement. Values reach it only as bound parameters ":name"; a record is bound
// member by member to the parameters of the same names, and must supply every parameter and no
// other member.
//
// Binding: text, integers and doubles as they are; a bool as 0/1; a date as its milliseconds
// since the epoch; a structured value (record, map, list) as its JSON form (RecordJson): as text
// in an Object column, else as a blob, so that it reads back structured whatever the column is
// declared as. A member that holds no value, or a value of any other type, cannot be bound.
//
// Reading: a blob, and the text of an Object column, decode back to the structured value; the
// integer of a Boolean column reads back as a bool; integers come back as int (or qlonglong
// beyond int), NULL as a member without value.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    Statement(Connection& connection, const QByteArray& utf8Sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // What follows the first statement of the text.
    const QByteArray& tail() const { return m_tail; }

    QStringList parameterNames() const;
    void bind(const QString& name, const QVariant& value, TableSchema::Kind kind);
    void bindRecord(const Record& record, const TableSchema& schema);
    // Binds :id so that the file finds the row the list finds: in an integer key column, an id
    // held as a number or as its canonical decimal text binds as that integer, and any other
    // text ("02", which the engine would turn into 2) as a value that equals no key.
    void bindRowId(const QVariant& id, TableSchema::Kind kind);
    void clearBindings();

    // Steps once: true with a row to read, false when done. Throws on failure.
    bool step();
    // Steps until done.
    void run();

    QStringList columnNames() const;
    Record row(const TableSchema& schema) const;
    QString textColumn(int column) const;

private:
    void prepare(const QByteArray& utf8Sql);
    QVariant columnValue(int column, TableSchema::Kind kind) const;

    Connection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    QByteArray m_tail;
};

} // namespace varn::db
