#include "utils/db/Connection.h"

#include "platform/VarnError.h"
#include "utils/db/DatabaseKey.h"
#include "utils/db/Statement.h"

#include <QElapsedTimer>
#include <QFile>

#define SQLITE_HAS_CODEC 1
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn::db {
namespace {

bool identify(const QString& path, quint64& device, quint64& inode) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// Gives a file of ours that others may read (made before the umask was heeded, or by hand) the
// mode 0600; a file of another user, or a link, is left as it is.
void tightenMode(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
}

// The database, its write-ahead log and its shared index hold the history and the saved
// downloads: readable by the user alone, whatever the umask. A new file is made 0600 before the
// engine opens it, and the engine gives a new -wal and -shm the mode of the database file.
void makePrivate(const QString& path, Connection::Mode mode) {
    if (mode == Connection::Mode::Create) {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        tightenMode(path + QLatin1String(suffix));
}

QString engineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

Connection::Connection(const QString& path, Mode mode, const QByteArray& key, int busyTimeoutMs)
    : m_path(path) {
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    makePrivate(path, mode);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? engineMessage(m_db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw VarnError(QStringLiteral("Cannot open the database %1: %2").arg(path, message));
    }
    try {
        const QByteArray effective = DatabaseKey::keyFor(path, key);
        if (!key.isEmpty() &&
            sqlite3_key(m_db, effective.constData(), int(effective.size())) != SQLITE_OK)
            fail(QStringLiteral("Setting the key"));
        configure(!key.isEmpty(), busyTimeoutMs);
        identify(m_path, m_device, m_inode);
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

Connection::~Connection() {
    sqlite3_close_v2(m_db);
}

void Connection::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(m_db, milliseconds);
}

void Connection::configure(bool keyed, int busyTimeoutMs) {
    setBusyTimeout(busyTimeoutMs);
    // Neither reads the file: the page size must be known before the first page is read.
    execScript(keyed ? QStringLiteral("PRAGMA cipher_page_size = 1024")
                     : QStringLiteral("PRAGMA page_size = 1024"));
    verifyReadable();
    // Settles only the layout of a new file; on an existing file it changes nothing.
    execScript(QStringLiteral("PRAGMA auto_vacuum = NONE"));
    // A write-ahead log: a commit appends to the log without waiting for the disk (the log is
    // synced at checkpoints), so a row written right after a large download does not hold the
    // event thread while the kernel flushes that download; readers and the writer of another
    // process do not block each other. A crash can lose the last commits, never consistency.
    switchToWriteAheadLog(busyTimeoutMs);
    execScript(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

// Leaving the rollback journal needs the file to itself for a moment, and the engine answers
// "database is locked" at once, without its busy handler, while another connection reads it (as
// at the first start of several processes together): so the switch is tried again until the
// busy timeout has passed. A file already in the log changes nothing and takes no lock.
void Connection::switchToWriteAheadLog(int busyTimeoutMs) {
    constexpr int kPauseMs = 10;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            execScript(QStringLiteral("PRAGMA journal_mode = WAL"));
            return;
        } catch (const VarnError&) {
            if ((sqlite3_errcode(m_db) & 0xFF) != SQLITE_BUSY || waited.elapsed() >= busyTimeoutMs)
                throw;
        }
        sqlite3_sleep(kPauseMs);
    }
}

// The first read of the file: a wrong key shows here, as a file that is not a database.
void Connection::verifyReadable() {
    try {
        Statement probe(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.run();
    } catch (const VarnError&) {
        const int code = sqlite3_errcode(m_db);
        const QString reason = code == SQLITE_NOTADB
                                   ? QStringLiteral("the password does not match it, or it is not "
                                                    "a database")
                               : code == SQLITE_CORRUPT ? QStringLiteral("it is damaged")
                                                        : QStringLiteral("it cannot be read");
        throw VarnError(QStringLiteral("Cannot open the database %1: %2 (%3).")
                            .arg(m_path, reason, engineMessage(m_db)));
    }
}

bool Connection::stillNamesItsFile() const {
    quint64 device = 0;
    quint64 inode = 0;
    return identify(m_path, device, inode) && device == m_device && inode == m_inode;
}

bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

qint64 Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::execScript(const QString& sql) {
    QByteArray rest = sql.toUtf8();
    while (!rest.trimmed().isEmpty()) {
        Statement statement(*this, rest);
        statement.run();
        rest = statement.tail();
    }
}

void Connection::requireIntact() {
    QStringList problems;
    try {
        Statement check(*this, QStringLiteral("PRAGMA quick_check"));
        while (check.step())
            problems.append(check.textColumn(0).split(u'\n'));
    } catch (const VarnError&) {
        problems = QStringList{engineMessage(m_db)};
    }
    // The engine lists every damaged page; the first few say enough.
    problems = problems.mid(0, 3);
    if (problems != QStringList{QStringLiteral("ok")})
        throw VarnError(QStringLiteral("Cannot open the database %1: it is damaged (%2).")
                            .arg(m_path, problems.join(QStringLiteral("; "))));
}

void Connection::fail(const QString& what) const {
    throw VarnError(
        QStringLiteral("%1 failed on the database %2: %3").arg(what, m_path, engineMessage(m_db)));
}

} // namespace varn::db
