/*
 * Checks where settings come from and how the database password is chosen. An environment variable
 * wins over the config file; with neither, dbPassword() returns the password kept beside the
 * config file, or makes one if the database is new. It refuses to make one for a database that
 * already holds data, since a new password could not open it. Each test works in a fresh temporary
 * folder, and most build Settings from a config path inside it.
 */
#include "platform/Settings.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <vector>

using varn::VarnError;
using varn::platform::Settings;

namespace {

// Exactly 16 characters, the length a configured password must have.
const QString kConfigured = QStringLiteral("Configured#Pw-16");

// Replaces any former content, and the file is closed on return. QVERIFY can only be used in a
// void function; on failure it records the error and returns from this helper, not from the
// calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Sets an environment variable for the scope of a test.
struct ScopedEnv {
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    // Runs also when a failed check returns early, so the variable does not reach the next test.
    // The name is kept as a bare pointer and must outlive the object, as a string literal does.
    ~ScopedEnv() { qunsetenv(m_name); }
    const char* m_name;
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void defaultConfigFileIsInTheConfigFolder();
    void configuredPasswordComesFirst_data();
    void configuredPasswordComesFirst();
    void rejectsAConfiguredPasswordOfTheWrongShape();
    void generatedPasswordIsKeptPerInstallation();
    void racingFirstStartsMakeOnePassword();
    void neverMakesAPasswordForAnExistingDatabase();
    void emptyDatabaseFileCountsAsNew();
    void damagedPasswordFileIsAnError();
    void otherValuesComeFromConfigOrEnvironment();

private:
    QString config() const { return m_dir->filePath("varn.conf"); }
    QString database() const { return m_dir->filePath("varnhistory.db"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void SettingsTest::init() {
    // Runs before each test function and each data row. Replacing the pointer destroys the former
    // folder with its files, so no password or database is left over.
    m_dir = std::make_unique<QTemporaryDir>();
}

void SettingsTest::defaultConfigFileIsInTheConfigFolder() {
    ScopedEnv env("VARN_CONFIG_DIR", m_dir->path().toUtf8());
    QCOMPARE(Settings().configFile(), config());
    QCOMPARE(Settings().passwordFile(), m_dir->filePath("db-password"));
}

void SettingsTest::configuredPasswordComesFirst_data() {
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("configLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("config file") << QByteArray() << QByteArray("DB_PWD=Configured#Pw-16")
                                 << kConfigured;
    // The value is quoted in the file because of its comma; it must come back whole, as one
    // 16-character text and not as a list.
    QTest::newRow("comma in config file")
        << QByteArray() << QByteArray("DB_PWD=\"ab,cdefghijklmno\"")
        << QStringLiteral("ab,cdefghijklmno");
    QTest::newRow("environment wins")
        << QByteArray("Environment-Pw16") << QByteArray("DB_PWD=Configured#Pw-16")
        << QStringLiteral("Environment-Pw16");
}

void SettingsTest::configuredPasswordComesFirst() {
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, configLine);
    QFETCH(QString, expected);
    writeFile(config(), configLine + "\n");
    // Held by pointer so that the variable is set only for rows that give one, yet stays set until
    // the test ends.
    std::unique_ptr<ScopedEnv> env;
    if (!environment.isEmpty())
        env = std::make_unique<ScopedEnv>("VARN_DB_PASSWORD", environment);
    // With data in the database no password may be generated, so the call can succeed only with
    // the configured one. For the same reason no password file may appear.
    writeFile(database(), "existing data");
    QCOMPARE(Settings(config()).dbPassword(database()), expected);
    QVERIFY(!QFile::exists(Settings(config()).passwordFile()));
}

void SettingsTest::rejectsAConfiguredPasswordOfTheWrongShape() {
    // The samples have 12, 16 and 17 characters. The middle one has the right length but ends in a
    // non-ASCII letter that takes two bytes in UTF-8, making 17 bytes.
    for (const QByteArray& bad : {QByteArray("short-secret"), QByteArray("sechzehn-Zeichn\xC3\xA4"),
                                  QByteArray("seventeen-chars-x")}) {
        ScopedEnv env("VARN_DB_PASSWORD", bad);
        try {
            Settings(config()).dbPassword(database());
            QFAIL("accepted");
        } catch (const VarnError& e) {
            // An error message may end up in a log or on screen, so it must not repeat the
            // password.
            QVERIFY(!e.message().contains(QString::fromUtf8(bad)));
        }
    }
}

void SettingsTest::generatedPasswordIsKeptPerInstallation() {
    const Settings settings(config());
    const QString password = settings.dbPassword(database());
    QVERIFY(Settings::isValidPassword(password));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(settings.passwordFile()).constData(), &st), 0);
    // Only the owner may read or write the password file.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // From here on a new password would be refused, so the equal result from a second Settings
    // object must come from the password file.
    writeFile(database(), "the database now holds data");
    QCOMPARE(Settings(config()).dbPassword(database()), password);
    // Nothing but these two files may be listed, so no temporary file stays behind under a visible
    // name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"db-password", "varnhistory.db"}));
    // Another installation gets a password of its own.
    QTemporaryDir other;
    QVERIFY(Settings(other.filePath("varn.conf")).dbPassword(other.filePath("x.db")) != password);
}

void SettingsTest::racingFirstStartsMakeOnePassword() {
    constexpr int racers = 8;
    // A race may not show in a single try, so it is repeated, each time in an empty folder.
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        const Settings settings(dir.filePath("varn.conf"));
        std::vector<QString> seen(racers);
        std::latch ready(racers);
        std::vector<std::thread> threads;
        for (int i = 0; i < racers; ++i)
            threads.emplace_back([&, i] {
                // Holds each thread until all eight have arrived, so that the calls start as close
                // together as possible.
                ready.arrive_and_wait();
                try {
                    // Each thread writes only its own slot, so no lock is needed. An exception
                    // must not leave the thread, as that would end the process; the slot then
                    // stays empty and the checks below catch it.
                    seen[size_t(i)] = settings.dbPassword(dir.filePath("varnhistory.db"));
                } catch (const VarnError&) {
                }
            });
        for (auto& t : threads)
            t.join();
        const QSet<QString> distinct(seen.cbegin(), seen.cend());
        // One distinct value means that all threads got the same password. If every call had
        // failed, the one value would be an empty text, which the next check rejects.
        QCOMPARE(distinct.size(), 1);
        QVERIFY(Settings::isValidPassword(*distinct.cbegin()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"db-password"});
    }
}

void SettingsTest::neverMakesAPasswordForAnExistingDatabase() {
    writeFile(database(), "encrypted pages");
    const Settings settings(config());
    try {
        settings.dbPassword(database());
        QFAIL("made a password");
    } catch (const VarnError& e) {
        // The user needs both paths to act on this: the database that cannot be opened and the
        // file where its password is expected.
        QVERIFY(e.message().contains(database()));
        QVERIFY(e.message().contains(settings.passwordFile()));
    }
    QVERIFY(!QFile::exists(settings.passwordFile()));
}

void SettingsTest::emptyDatabaseFileCountsAsNew() {
    // A file of zero bytes holds no data to lose, so a password may be made for it.
    writeFile(database(), "");
    QVERIFY(Settings::isValidPassword(Settings(config()).dbPassword(database())));
}

void SettingsTest::damagedPasswordFileIsAnError() {
    const Settings settings(config());
    // A password file with unusable content must raise an error and not be replaced, since its
    // password may belong to a database. The message names the file but not its content.
    writeFile(settings.passwordFile(), "too short\n");
    try {
        settings.dbPassword(database());
        QFAIL("accepted");
    } catch (const VarnError& e) {
        QVERIFY(e.message().contains(settings.passwordFile()));
        QVERIFY(!e.message().contains("too short"));
    }
}

void SettingsTest::otherValuesComeFromConfigOrEnvironment() {
    writeFile(config(), "ANALYTICS_APP_ID=app-id-16-chars\nANALYTICS_APP_KEY=app-key-16-char\n"
                        "UPDATE_URL=https://updates.example/varn.xml\nFONT_SCALE=1.3\n");
    const Settings settings(config());
    QCOMPARE(settings.analyticsAppId(), QStringLiteral("app-id-16-chars"));
    QCOMPARE(settings.analyticsAppKey(), QStringLiteral("app-key-16-char"));
    QCOMPARE(settings.updateAddress(), QStringLiteral("https://updates.example/varn.xml"));
    QCOMPARE(settings.fontScale(), QStringLiteral("1.3"));
    ScopedEnv env("VARN_ANALYTICS_APP_ID", "from-environment");
    // The variable was set after settings was built and still takes effect, so the environment is
    // read at the time of the call.
    QCOMPARE(settings.analyticsAppId(), QStringLiteral("from-environment"));
    ScopedEnv scale("VARN_FONT_SCALE", "1.5");
    QCOMPARE(settings.fontScale(), QStringLiteral("1.5"));
    // A missing config file is not an error; its values are simply empty.
    QVERIFY(Settings(m_dir->filePath("missing.conf")).updateAddress().isEmpty());
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_Settings.moc"
