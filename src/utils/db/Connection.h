#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace varn::db {

// One open connection to the database file, keyed when a key is given. Opening it settles the
// layout of a new file (page size 1024, no automatic compaction), sets the busy timeout that lets
// the app and varn-cli share the file, and reads the schema once, so that a wrong key or a file
// that is not a database fails here, with an error that names the file, before anything can be
// written. A failed open leaves the file as it was. The file and its -wal and -shm are made, or
// set, readable by the user alone (0600) whatever the umask.
class Connection {
public:
    // Create: read-write, making the file when it is missing. Update: read-write, the file must
    // exist.
    enum class Mode { Create, Update };

    Connection(const QString& path, Mode mode, const QByteArray& key, int busyTimeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }
    bool inTransaction() const;
    qint64 lastInsertRowId() const;
    void setBusyTimeout(int milliseconds);
    // False once the path no longer names the file this connection opened (deleted, replaced).
    bool stillNamesItsFile() const;

    // Runs every statement of the text in turn, without parameters.
    void execScript(const QString& sql);
    // Fails unless the integrity check of the whole file passes.
    void requireIntact();

    // Throws a VarnError that names the file, what failed and the engine's own message.
    [[noreturn]] void fail(const QString& what) const;

private:
    void configure(bool keyed, int busyTimeoutMs);
    void switchToWriteAheadLog(int busyTimeoutMs);
    void verifyReadable();

    QString m_path;
    sqlite3* m_db = nullptr;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace varn::db
