// A key derived ahead of the open must open a file exactly as the password does, both ways,
// and never open one made with another salt or password.
#include "platform/VarnError.h"
#include "utils/db/Connection.h"
#include "utils/db/DatabaseKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

using varn::VarnError;
using varn::db::Connection;
using varn::db::DatabaseKey;

namespace {

const QByteArray kPassword = "0123456789abcdef";

// Creates the table if needed and appends one row, so calls on the same file add up: two calls
// make rowCount() return 2. The connection is local and is gone before the caller opens the file
// again.
void writeRow(const QString& file, const QByteArray& password, int value) {
    Connection c(file, Connection::Mode::Create, password, 1000);
    c.execScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS t(x INTEGER); INSERT INTO t VALUES(%1);")
            .arg(value));
}

// Opens with Mode::Update and throws if the count cannot be prepared. Preparing has to read the
// schema, so a key that does not fit the file shows up here at the latest.
int rowCount(const QString& file, const QByteArray& password) {
    Connection c(file, Connection::Mode::Update, password, 1000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c.handle(), "SELECT count(*) FROM t", -1, &s, nullptr) != SQLITE_OK)
        throw VarnError(QStringLiteral("cannot read %1").arg(file));
    // A count query yields one row even for an empty table, so -1 means that the step itself
    // failed and cannot be mistaken for a count.
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

} // namespace

class DatabaseKeyTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function. The prepared key is static state of the process, and without
    // this it would carry over into the next test.
    void cleanup() { DatabaseKey::reset(); }
    void preparedKeyMakesAFileThePasswordOpens();
    void preparedKeyOpensAFileThePasswordMade();
    void wrongPasswordStillFails();
    void fileMadeMeanwhileByOthersIsOpenedByItsOwnSalt();

private:
    QTemporaryDir m_dir;
};

void DatabaseKeyTest::preparedKeyMakesAFileThePasswordOpens() {
    const QString file = m_dir.filePath("new.db");
    // Atomic because the callback may run on another thread while QTRY_VERIFY polls the flag.
    std::atomic<bool> ready{false};
    DatabaseKey::prepare(file, kPassword, [&] { ready = true; });
    QTRY_VERIFY(ready.load());
    // SQLCipher takes a key written as x'...' as raw key material. The password itself starts with
    // "0", so this prefix shows that the derived key is in use.
    QVERIFY(DatabaseKey::keyFor(file, kPassword).startsWith("x'"));
    writeRow(file, kPassword, 1);
    DatabaseKey::reset();
    QCOMPARE(rowCount(file, kPassword), 1); // the plain password, derived by SQLCipher
}

void DatabaseKeyTest::preparedKeyOpensAFileThePasswordMade() {
    const QString file = m_dir.filePath("old.db");
    writeRow(file, kPassword, 1);
    DatabaseKey::prepare(file, kPassword);
    QVERIFY(DatabaseKey::keyFor(file, kPassword).startsWith("x'"));
    writeRow(file, kPassword, 2);
    QCOMPARE(rowCount(file, kPassword), 2);
    // The prepared key belongs to one password; a different one comes back unchanged.
    QCOMPARE(DatabaseKey::keyFor(file, "another password"), QByteArray("another password"));
}

void DatabaseKeyTest::wrongPasswordStillFails() {
    const QString file = m_dir.filePath("locked.db");
    writeRow(file, kPassword, 1);
    // The key is prepared from the wrong password for a file that exists, so this covers the
    // prepared path and not just a plain wrong password.
    DatabaseKey::prepare(file, "fedcba9876543210");
    QVERIFY_THROWS_EXCEPTION(VarnError, rowCount(file, "fedcba9876543210"));
}

void DatabaseKeyTest::fileMadeMeanwhileByOthersIsOpenedByItsOwnSalt() {
    const QString file = m_dir.filePath("race.db");
    DatabaseKey::prepare(file, kPassword); // for a new file, with a salt of its own
    // Another process makes the file, with its own salt, before this one opens it.
    const QString other = m_dir.filePath("other.db");
    writeRow(other, kPassword, 1);
    // SQLCipher keeps the salt in the first bytes of the file, so the copy brings the salt of
    // other.db with it. QFile::copy does not overwrite, so this also shows that prepare() left no
    // file behind.
    QVERIFY(QFile::copy(other, file));
    // The prepared salt no longer fits the file, so keyFor() falls back to the plain password,
    // from which SQLCipher derives the key with the file's own salt.
    QCOMPARE(DatabaseKey::keyFor(file, kPassword), kPassword);
    QCOMPARE(rowCount(file, kPassword), 1);
}

QTEST_GUILESS_MAIN(DatabaseKeyTest)
#include "test_DatabaseKey.moc"
