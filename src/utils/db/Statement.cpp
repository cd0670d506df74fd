/*
 * Wraps one SQLite statement, from preparing its text to reading its rows. The constructor
 * prepares, bind and bindRecord fill the parameters, step or run executes, and row or textColumn
 * reads the current row. Binding has to come before the first step, because SQLite refuses to bind
 * to a statement that has been stepped and not reset. Values go in by the kind of the QVariant and
 * come out by their stored type, with the column's TableSchema kind settling what that type leaves
 * open. An empty text leaves a null statement, which has no parameters or columns and steps
 * straight to done.
 */
#include "utils/db/Statement.h"

#include "platform/VarnError.h"
#include "utils/db/Connection.h"
#include "utils/db/IdColumn.h"
#include "utils/db/vo/RecordJson.h"
#include "utils/db/vo/ValueKind.h"

#include <QDateTime>
#include <limits>

// Has to stand before the include, because sqlite3.h tests the macro when it declares its key
// functions.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace varn::db {
namespace {

// A byte-order mark at the start of a statement text is not part of the statement.
QByteArray withoutByteOrderMark(const QByteArray& sql) {
    static const QByteArray bom("\xEF\xBB\xBF");
    return sql.startsWith(bom) ? sql.mid(bom.size()) : sql;
}

// Marked noreturn, so the cases in bind that end in this call need no break.
[[noreturn]] void cannotBind(const QString& name, const QString& why) {
    throw VarnError(QStringLiteral("The member \"%1\" cannot be stored: %2").arg(name, why));
}

} // namespace

Statement::Statement(Connection& connection, const QString& sql) : m_connection(connection) {
    prepare(sql.toUtf8());
}

Statement::Statement(Connection& connection, const QByteArray& utf8Sql) : m_connection(connection) {
    prepare(utf8Sql);
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

void Statement::prepare(const QByteArray& utf8Sql) {
    const QByteArray sql = withoutByteOrderMark(utf8Sql);
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_connection.handle(), sql.constData(), int(sql.size()), &m_statement,
                           &tail) != SQLITE_OK)
        m_connection.fail(QStringLiteral("Preparing the statement \"%1\"")
                              .arg(QString::fromUtf8(sql).simplified()));
    // The tail pointer lies inside the local sql, so the rest is copied out before sql goes away.
    // For "DELETE FROM t; SELECT 1" m_tail becomes " SELECT 1".
    m_tail = tail ? sql.mid(tail - sql.constData()) : QByteArray();
}

QStringList Statement::parameterNames() const {
    QStringList names;
    const int count = m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_statement, i);
        // Skips the prefix character, so ":id" gives "id". A nameless "?" gives an empty name.
        names.append(name ? QString::fromUtf8(name + 1) : QString());
    }
    return names;
}

void Statement::bind(const QString& name, const QVariant& value, TableSchema::Kind kind) {
    const int i =
        m_statement ? sqlite3_bind_parameter_index(m_statement, (u':' + name).toUtf8()) : 0;
    // SQLite numbers parameters from 1 and returns 0 for an unknown name, which is how a record
    // member without a parameter is refused.
    if (i == 0)
        cannotBind(name, QStringLiteral("the statement has no parameter :%1").arg(name));
    int rc = SQLITE_OK;
    switch (kindOf(value)) {
    case ValueKind::None:
        cannotBind(name, QStringLiteral("it holds no value"));
    case ValueKind::Bool:
        rc = sqlite3_bind_int(m_statement, i, value.toBool() ? 1 : 0);
        break;
    case ValueKind::Integer:
        // toULongLong turns a negative number into a huge one (-1 becomes 2^64 - 1), so the limit
        // counts only for values of an unsigned type.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) &&
            (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong))
            cannotBind(name, QStringLiteral("the integer is above 2^63 - 1"));
        rc = sqlite3_bind_int64(m_statement, i, value.toLongLong());
        break;
    case ValueKind::Double:
        rc = sqlite3_bind_double(m_statement, i, value.toDouble());
        break;
    case ValueKind::Text: {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since this buffer is gone at the end of
        // the case.
        const QByteArray text = value.toString().toUtf8();
        rc =
            sqlite3_bind_text(m_statement, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Date:
        if (!value.toDateTime().isValid())
            cannotBind(name, QStringLiteral("the date is not valid"));
        rc = sqlite3_bind_int64(m_statement, i, value.toDateTime().toMSecsSinceEpoch());
        break;
    case ValueKind::Record:
    case ValueKind::Map:
    case ValueKind::List: {
        QByteArray json;
        try {
            json = RecordJson::encode(value);
        } catch (const VarnError& e) {
            // encode gets only the value, so the member's name is added to its message here.
            cannotBind(name, e.message());
        }
        rc = kind == TableSchema::Kind::Object
                 ? sqlite3_bind_text(m_statement, i, json.constData(), int(json.size()),
                                     SQLITE_TRANSIENT)
                 : sqlite3_bind_blob(m_statement, i, json.constData(), int(json.size()),
                                     SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Unsupported:
        cannotBind(name, QStringLiteral("a value of type %1 has no stored form")
                             .arg(QString::fromLatin1(value.typeName())));
    }
    if (rc != SQLITE_OK)
        m_connection.fail(QStringLiteral("Binding :%1").arg(name));
}

// Missing members are looked for before anything is bound, since SQLite would silently run an
// unbound parameter as NULL. The second loop catches the opposite case: a member "x" without a
// parameter :x fails in bind.
void Statement::bindRecord(const Record& record, const TableSchema& schema) {
    const QStringList parameters = parameterNames();
    for (const QString& parameter : parameters) {
        if (!record.contains(parameter))
            throw VarnError(
                QStringLiteral("The record has no member \"%1\" for the statement's parameter :%1")
                    .arg(parameter));
    }
    for (const QString& key : record.keys()) {
        if (key == ID_COLUMN)
            bindRowId(record.value(key), schema.kindOf(key));
        else
            bind(key, record.value(key), schema.kindOf(key));
    }
}

void Statement::bindRowId(const QVariant& id, TableSchema::Kind kind) {
    const QString& name = ID_COLUMN;
    const auto key = Record::integerValue(id);
    // Other column kinds take the ordinary path, and so does an id without a value, which bind
    // refuses.
    if (kind != TableSchema::Kind::Integer || kindOf(id) == ValueKind::None)
        return bind(name, id, kind);
    if (key)
        return bind(name, qlonglong(*key), kind);
    const QByteArray parameter = ':' + name.toUtf8();
    const int i = sqlite3_bind_parameter_index(m_statement, parameter.constData());
    if (i == 0)
        cannotBind(name, QStringLiteral("the statement has no parameter :%1").arg(name));
    // Compared with an integer column, the text "02" would be converted to 2 and match that row. A
    // blob is not converted and equals no integer, so the statement finds no row instead of the
    // wrong one.
    const QByteArray text = id.toString().toUtf8();
    if (sqlite3_bind_blob(m_statement, i, text.constData(), int(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        m_connection.fail(QStringLiteral("Binding :%1").arg(name));
}

// Sets the parameters back to NULL, but does not reset a statement that has been stepped.
void Statement::clearBindings() {
    if (m_statement)
        sqlite3_clear_bindings(m_statement);
}

// Callers stop at the first false: SQLite starts a finished statement over when it is stepped
// again.
bool Statement::step() {
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_connection.fail(QStringLiteral("Running the statement \"%1\"")
                              .arg(QString::fromUtf8(sqlite3_sql(m_statement)).simplified()));
    return false;
}

// Rows the statement yields are passed over unread.
void Statement::run() {
    while (step()) {
    }
}

QStringList Statement::columnNames() const {
    QStringList names;
    const int count = m_statement ? sqlite3_column_count(m_statement) : 0;
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(m_statement, i)));
    return names;
}

// Needs a current row, that is, a last step that returned true.
Record Statement::row(const TableSchema& schema) const {
    Record row;
    const QStringList names = columnNames();
    for (int i = 0; i < names.size(); ++i)
        row.set(names.at(i), columnValue(i, schema.kindOf(names.at(i))));
    return row;
}

// A NULL comes back as a null QString and a number as its text, since sqlite3_column_text converts
// it.
QString Statement::textColumn(int column) const {
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)));
}

QVariant Statement::columnValue(int column, TableSchema::Kind kind) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_column_int64(m_statement, column);
        // Any non-zero number in a Boolean column reads as true. A stored date has no kind of its
        // own, so it comes back as its number of milliseconds.
        return kind == TableSchema::Kind::Boolean ? QVariant(n != 0) : integerVariant(n);
    }
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        return QVariant();
    default:
        break;
    }
    // The type is asked before the bytes, and the bytes before their count, because fetching a
    // value may convert it and change both.
    const bool blob = sqlite3_column_type(m_statement, column) == SQLITE_BLOB;
    const char* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const QByteArray data(bytes, sqlite3_column_bytes(m_statement, column));
    if (!blob && kind != TableSchema::Kind::Object)
        return QString::fromUtf8(data);
    try {
        return RecordJson::decode(data);
    } catch (const VarnError& e) {
        throw VarnError(QStringLiteral("The column %1 in the database %2 holds a damaged value: %3")
                            .arg(QString::fromUtf8(sqlite3_column_name(m_statement, column)),
                                 m_connection.path(), e.message()));
    }
}

} // namespace varn::db
