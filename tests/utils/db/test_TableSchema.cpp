/*
 * Checks how a CREATE TABLE statement written with application types becomes one the engine runs,
 * and what is remembered of the declared types. Each data row holds a declared statement and the
 * exact text expected back, so spacing, case and constraints must survive too. The last test asks
 * for the kind of each column.
 */
#include "utils/db/TableSchema.h"

#include <QTest>

using varn::db::TableSchema;

class TableSchemaTest : public QObject {
    Q_OBJECT

private slots:
    void rewritesDeclaredTypes_data();
    void rewritesDeclaredTypes();
    void remembersColumnKinds();
};

void TableSchemaTest::rewritesDeclaredTypes_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("run");
    // SQLite accepts AUTOINCREMENT only on a column typed exactly INTEGER PRIMARY KEY, so "int"
    // has to be rewritten and not just tolerated.
    QTest::newRow("application types")
        << "CREATE TABLE IF NOT EXISTS t (id int PRIMARY KEY AUTOINCREMENT, a String NOT NULL, "
           "b Object NOT NULL, c Boolean NOT NULL)"
        << "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL, "
           "b TEXT NOT NULL, c INTEGER NOT NULL)";
    QTest::newRow("engine types stay")
        << "CREATE TABLE t (id INTEGER PRIMARY KEY, r REAL, v VARCHAR(20), x BLOB)"
        << "CREATE TABLE t (id INTEGER PRIMARY KEY, r REAL, v VARCHAR(20), x BLOB)";
    QTest::newRow("any case, line breaks")
        << "CREATE TABLE t(\n  id INT primary key autoincrement,\n  s string\n)"
        << "CREATE TABLE t(\n  id INTEGER primary key autoincrement,\n  s TEXT\n)";
    // Type names and a comma inside a text literal must not be taken for columns, nor may UNIQUE
    // (s, u) be read as a column named UNIQUE.
    QTest::newRow("defaults and table constraints untouched")
        << "CREATE TABLE t (s String DEFAULT 'String, Object', u String, UNIQUE (s, u))"
        << "CREATE TABLE t (s TEXT DEFAULT 'String, Object', u TEXT, UNIQUE (s, u))";
    // NOT follows the name where a type would stand and must not be taken for one.
    QTest::newRow("column without type") << "CREATE TABLE t (a, b NOT NULL)"
                                         << "CREATE TABLE t (a, b NOT NULL)";
    QTest::newRow("quoted names") << "CREATE TABLE t (\"my col\" String, [b] Boolean)"
                                  << "CREATE TABLE t (\"my col\" TEXT, [b] INTEGER)";
    QTest::newRow("no column list") << "DROP TABLE x"
                                    << "DROP TABLE x";
}

void TableSchemaTest::rewritesDeclaredTypes() {
    QFETCH(QString, declared);
    QFETCH(QString, run);
    QCOMPARE(TableSchema::fromCreateStatement(declared).createStatement(), run);
}

void TableSchemaTest::remembersColumnKinds() {
    // String and Object both run as TEXT, int and Boolean both as INTEGER, so the kind must come
    // from the declared type. The quoted "s" is looked up without its quotes.
    const TableSchema schema = TableSchema::fromCreateStatement(
        "CREATE TABLE t (id int PRIMARY KEY, \"s\" String, o Object, b Boolean, r REAL)");
    QCOMPARE(schema.kindOf("id"), TableSchema::Kind::Integer);
    QCOMPARE(schema.kindOf("s"), TableSchema::Kind::Text);
    QCOMPARE(schema.kindOf("o"), TableSchema::Kind::Object);
    QCOMPARE(schema.kindOf("b"), TableSchema::Kind::Boolean);
    QCOMPARE(schema.kindOf("r"), TableSchema::Kind::Plain);
    // An unknown column answers Plain, like a REAL one, and raises no error.
    QCOMPARE(schema.kindOf("missing"), TableSchema::Kind::Plain);
}

QTEST_GUILESS_MAIN(TableSchemaTest)
#include "test_TableSchema.moc"
