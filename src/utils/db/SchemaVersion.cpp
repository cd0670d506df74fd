#include "utils/db/SchemaVersion.h"

#include "platform/VarnError.h"
#include "utils/db/Connection.h"
#include "utils/db/Statement.h"

namespace varn::db {
namespace {

// Takes the write lock at once: of two processes upgrading one file, the second waits (busy
// timeout) and then finds the work done.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection) : m_connection(connection) {
        m_connection.execScript(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteTransaction() {
        // After a successful COMMIT no transaction is open, and there is nothing to undo.
        if (!m_connection.inTransaction())
            return;
        // An exception leaving a destructor would terminate the program, and this one may already
        // run while another error unwinds.
        try {
            m_connection.execScript(QStringLiteral("ROLLBACK"));
        } catch (const VarnError&) {
            // The connection is closed after a failed open, which ends the transaction too.
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() { m_connection.execScript(QStringLiteral("COMMIT")); }

private:
    Connection& m_connection;
};

int versionOf(Connection& connection) {
    Statement read(connection, QStringLiteral("PRAGMA user_version"));
    return read.step() ? read.textColumn(0).toInt() : 0;
}

void setVersion(Connection& connection, int version) {
    connection.execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void refuseNewer(const Connection& connection, int found, int known) {
    if (found > known)
        throw VarnError(QStringLiteral("Cannot open the database %1: it was written by a newer "
                                       "version of the application (its tables have layout "
                                       "version %2; this version knows layouts up to %3).")
                            .arg(connection.path())
                            .arg(found)
                            .arg(known));
}

void runStep(Connection& connection, int from, const SchemaUpgrade& upgradeFrom) {
    try {
        // upgradeFrom() is called inside the try too, so a VarnError it throws is reported with
        // the version as well.
        connection.execScript(upgradeFrom(from));
    } catch (const VarnError& e) {
        throw VarnError(QStringLiteral("Cannot open the database %1: upgrading its tables from "
                                       "layout version %2 failed (%3).")
                            .arg(connection.path())
                            .arg(from)
                            .arg(e.message()));
    }
}

} // namespace

void SchemaVersion::create(Connection& connection, int version,
                           const std::function<void()>& createTables) {
    WriteTransaction transaction(connection);
    createTables();
    setVersion(connection, version);
    transaction.commit();
}

void SchemaVersion::upgrade(Connection& connection, int version, const SchemaUpgrade& upgradeFrom) {
    const int found = versionOf(connection);
    refuseNewer(connection, found, version);
    // A file already up to date is opened without taking the write lock.
    if (found == version)
        return;
    WriteTransaction transaction(connection);
    // Read again under the write lock: another process may have upgraded the file meanwhile.
    int from = versionOf(connection);
    refuseNewer(connection, from, version);
    // From version 2 to 5 this runs steps 2, 3 and 4. If another process has finished the upgrade,
    // no step runs and the same version is written again.
    for (; from < version; ++from)
        runStep(connection, from, upgradeFrom);
    setVersion(connection, version);
    transaction.commit();
}

} // namespace varn::db
