/*
 * Tests how Settings::dbPassword() picks the database key from the environment, the conf file, the
 * keyring and a key file beside the database. Each test arranges files in a temporary folder and
 * sets the answers of a fake keyring, then calls dbPassword() and checks the returned key, what
 * the keyring and folder now hold, and which notices arrived. A fresh Settings is built for each
 * call, so repeated calls act as successive starts that share only the folder and the fake. init()
 * must run first, because the helpers dereference the folder it creates.
 */
#include "platform/KeyStore.h"
#include "platform/Notices.h"
#include "platform/Settings.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using varn::VarnError;
using varn::platform::KeyStore;
using varn::platform::Notices;
using varn::platform::Settings;
using Outcome = KeyStore::Outcome;

namespace {

// Tests write this with a trailing newline and expect it back without one, so the line end is not
// part of the key.
const QString kOldKey = QStringLiteral("Old-key-file-16c");

// A keyring whose answers the test sets: absent, refusing reads or writes (locked), or keeping
// something other than what it was given.
class FakeKeyStore : public KeyStore {
public:
    Answer read(const QString& name) override {
        ++reads;
        // Checked before the entries, so a refusing or absent keyring hides even a key that was
        // stored earlier.
        if (readOutcome != Outcome::Done)
            return {readOutcome, {}, QStringLiteral("the fake says no")};
        if (!entries.contains(name))
            return {Outcome::Missing, {}, {}};
        return {Outcome::Done, entries.value(name), {}};
    }
    Answer write(const QString& name, const QString& secret) override {
        ++writes;
        if (writeOutcome != Outcome::Done)
            return {writeOutcome, {}, QStringLiteral("the fake says no")};
        // With keepsOther set, the write still reports Done, so only reading the entry back
        // reveals the difference. The substitute is as long as kOldKey, so a length check would
        // not tell them apart.
        entries.insert(name, keepsOther ? QStringLiteral("something-else16") : secret);
        return {Outcome::Done, {}, {}};
    }

    QMap<QString, QString> entries;
    Outcome readOutcome = Outcome::Done;
    Outcome writeOutcome = Outcome::Done;
    bool keepsOther = false;
    int reads = 0;
    int writes = 0;
};

// QVERIFY returns only from this helper: a failure here is recorded, but the calling test carries
// on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

} // namespace

class DatabasePasswordTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    // The sink's lambda captures this test object, so it is removed before the object can go away.
    void cleanup() { Notices::setSink({}); }
    void keyFileIsMovedThenRemoved();
    void keyFileStaysWhenTheKeyringDoesNotKeepIt_data();
    void keyFileStaysWhenTheKeyringDoesNotKeepIt();
    void firstStartMakesTheKeyInTheKeyring();
    void neverANewKeyForAnExistingDatabase_data();
    void neverANewKeyForAnExistingDatabase();
    void refusingKeyringOnANewDatabaseFallsBackToTheFile();
    void noKeyringKeepsTheFileAndSaysSoOnce();
    void configuredPasswordWins();

private:
    Settings settings() const { return Settings(m_dir->filePath("varn.conf"), m_store); }
    QString database() const { return m_dir->filePath("varnhistory.db"); }
    QString keyFile() const { return settings().passwordFile(); }
    // The keyring entry is named by the database's absolute path.
    QString entry() const { return QDir(m_dir->path()).absoluteFilePath("varnhistory.db"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the Settings objects, so a test can change the fake's answers and read its
    // counters between starts.
    std::shared_ptr<FakeKeyStore> m_store;
    QStringList m_notices;
};

// Qt Test runs this before each test and each data row, so no key, file or notice carries over.
void DatabasePasswordTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_shared<FakeKeyStore>();
    m_notices.clear();
    Notices::setSink([this](const QString& text) { m_notices << text; });
}

void DatabasePasswordTest::keyFileIsMovedThenRemoved() {
    writeFile(keyFile(), kOldKey.toLatin1() + "\n");
    writeFile(database(), "encrypted pages");
    QCOMPARE(settings().dbPassword(database()), kOldKey);
    QCOMPARE(m_store->entries.value(entry()), kOldKey);
    QVERIFY(!QFile::exists(keyFile()));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY(m_notices.first().contains("moved"));
    // A notice may say where the key went, but must not show the key itself.
    QVERIFY(!m_notices.first().contains(kOldKey));
    // The next start reads it back from the keyring.
    QCOMPARE(settings().dbPassword(database()), kOldKey);
    // Still one write after two starts: the second found the entry and stored nothing again.
    QCOMPARE(m_store->writes, 1);
}

void DatabasePasswordTest::keyFileStaysWhenTheKeyringDoesNotKeepIt_data() {
    // Outcomes travel through the table as int and are cast back in the test.
    QTest::addColumn<int>("writeOutcome");
    QTest::addColumn<int>("readOutcome");
    QTest::addColumn<bool>("keepsOther");
    QTest::newRow("refuses the write") << int(Outcome::Refused) << int(Outcome::Done) << false;
    // A write would succeed here, but no read can confirm it, so the file must stay.
    QTest::newRow("locked for the read back")
        << int(Outcome::Done) << int(Outcome::Refused) << false;
    QTest::newRow("gives back another key") << int(Outcome::Done) << int(Outcome::Done) << true;
}

void DatabasePasswordTest::keyFileStaysWhenTheKeyringDoesNotKeepIt() {
    QFETCH(int, writeOutcome);
    QFETCH(int, readOutcome);
    QFETCH(bool, keepsOther);
    m_store->writeOutcome = Outcome(writeOutcome);
    m_store->readOutcome = Outcome(readOutcome);
    m_store->keepsOther = keepsOther;
    writeFile(keyFile(), kOldKey.toLatin1() + "\n");
    writeFile(database(), "encrypted pages");
    // The start still succeeds with the file's key, although the keyring could not take it over.
    QCOMPARE(settings().dbPassword(database()), kOldKey);
    QVERIFY(QFile::exists(keyFile()));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("stays in " + keyFile()), qPrintable(m_notices.first()));
    QVERIFY(!m_notices.first().contains(kOldKey));
}

void DatabasePasswordTest::firstStartMakesTheKeyInTheKeyring() {
    const QString made = settings().dbPassword(database());
    QVERIFY(Settings::isValidPassword(made));
    QCOMPARE(m_store->entries.value(entry()), made);
    QVERIFY(!QFile::exists(keyFile()));
    QVERIFY(m_notices.isEmpty());
    // From here the database exists, so the next start must find the stored key rather than make
    // one.
    writeFile(database(), "encrypted pages");
    QCOMPARE(settings().dbPassword(database()), made);
    QCOMPARE(m_store->writes, 1);
}

void DatabasePasswordTest::neverANewKeyForAnExistingDatabase_data() {
    QTest::addColumn<int>("readOutcome");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("locked") << int(Outcome::Refused) << "Unlock the keyring";
    QTest::newRow("no key in it") << int(Outcome::Missing) << "holds no key";
    QTest::newRow("no keyring") << int(Outcome::Absent) << "cannot be read";
}

// A new key could not open a database encrypted with the old one, so dbPassword() must throw,
// naming the database and the cause.
void DatabasePasswordTest::neverANewKeyForAnExistingDatabase() {
    QFETCH(int, readOutcome);
    QFETCH(QString, fragment);
    m_store->readOutcome = Outcome(readOutcome);
    writeFile(database(), "encrypted pages");
    try {
        settings().dbPassword(database());
        QFAIL("made a key");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(fragment) && e.message().contains(database()),
                 qPrintable(e.message()));
    }
    // Checked after the throw: the failed start must leave no key behind, neither in the keyring
    // nor in a file.
    QCOMPARE(m_store->writes, 0);
    QVERIFY(!QFile::exists(keyFile()));
}

void DatabasePasswordTest::refusingKeyringOnANewDatabaseFallsBackToTheFile() {
    m_store->writeOutcome = Outcome::Refused;
    const QString made = settings().dbPassword(database());
    QVERIFY(QFile::exists(keyFile()));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY(m_notices.first().contains("refused"));
    // Once the keyring takes keys, the file moves into it.
    m_store->writeOutcome = Outcome::Done;
    // The same key must come back after the move, since a database may already depend on it.
    QCOMPARE(settings().dbPassword(database()), made);
    QVERIFY(!QFile::exists(keyFile()));
    QCOMPARE(m_store->entries.value(entry()), made);
}

void DatabasePasswordTest::noKeyringKeepsTheFileAndSaysSoOnce() {
    m_store->readOutcome = Outcome::Absent;
    m_store->writeOutcome = Outcome::Absent;
    const QString made = settings().dbPassword(database());
    writeFile(database(), "encrypted pages");
    // With the call above this makes four starts, yet the count below allows one notice in total.
    for (int start = 0; start < 3; ++start)
        QCOMPARE(settings().dbPassword(database()), made);
    QVERIFY(QFile::exists(keyFile()));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("no keyring") && m_notices.first().contains(keyFile()),
             qPrintable(m_notices.first()));
}

void DatabasePasswordTest::configuredPasswordWins() {
    writeFile(keyFile(), kOldKey.toLatin1() + "\n");
    writeFile(m_dir->filePath("varn.conf"), "DB_PWD=Configured#Pw-16\n");
    QCOMPARE(settings().dbPassword(database()), QStringLiteral("Configured#Pw-16"));
    // The conf file still holds DB_PWD, so this shows that the environment outranks it.
    qputenv("VARN_DB_PASSWORD", "Environment-Pw16");
    QCOMPARE(settings().dbPassword(database()), QStringLiteral("Environment-Pw16"));
    qunsetenv("VARN_DB_PASSWORD");
    // Neither counter can be negative, so a zero sum means the keyring was not touched at all.
    QCOMPARE(m_store->reads + m_store->writes, 0);
    QVERIFY(QFile::exists(keyFile()));
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DatabasePasswordTest)
#include "test_DatabasePassword.moc"
