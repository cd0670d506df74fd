#include "CliRunner.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The database key in a real Secret Service: a gnome-keyring of the test's own, unlocked, on the
// session bus the test runs on (dbus-run-session), with its keyrings in a temporary home.
class TestVarnCliKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keyFileMovesIntoTheKeyringAndANewProcessOpens();

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_state;
    QProcess m_keyring;
};

QProcessEnvironment TestVarnCliKeyring::environment() const {
    QProcessEnvironment env = cliEnvironment(m_state.path());
    env.remove(QStringLiteral("VARN_KEYRING"));
    env.insert(QStringLiteral("HOME"), m_state.filePath("USER"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_state.filePath("USER/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_state.filePath("RUN"));
    return env;
}

void TestVarnCliKeyring::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty())
        QSKIP("gnome-keyring-daemon is not installed (scripts/setup.sh installs it)");
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (the test runs under dbus-run-session where there is one)");
    for (const char* folder : {"USER/.local/share", "RUN", "HOME", "CONFIG"})
        QVERIFY(QDir().mkpath(m_state.filePath(folder)));
    QVERIFY(QFile::setPermissions(m_state.filePath("RUN"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_keyring.setProcessEnvironment(environment());
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
    QVERIFY(m_keyring.waitForStarted());
    // The password of the login keyring it makes, read up to the end of its input.
    m_keyring.write("keyring-test-pass");
    m_keyring.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.secrets")),
                             30000);
}

void TestVarnCliKeyring::cleanupTestCase() {
    if (m_keyring.state() == QProcess::NotRunning)
        return;
    m_keyring.terminate();
    if (!m_keyring.waitForFinished(10000))
        m_keyring.kill();
    m_keyring.waitForFinished(10000);
}

void TestVarnCliKeyring::keyFileMovesIntoTheKeyringAndANewProcessOpens() {
    // An installation of an older build: a database keyed with the password file's key.
    QProcessEnvironment fileOnly = environment();
    fileOnly.insert(QStringLiteral("VARN_KEYRING"), QStringLiteral("off"));
    CliRun run = runCli({"history"}, fileOnly);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    const QString keyFile = m_state.filePath("CONFIG/db-password");
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll().trimmed();
    file.close();
    QCOMPARE(key.size(), 16);

    run = runCli({"history"}, environment());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(!QFile::exists(keyFile), qPrintable(describe(run)));
    const QString said = run.errLines.join(u'\n');
    QVERIFY2(said.contains("moved") && said.contains(keyFile), qPrintable(said));
    QVERIFY(!said.contains(QString::fromLatin1(key)));

    // A new process finds the key in the keyring only; without it the database would not open.
    run = runCli({"history"}, environment());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.errLines.isEmpty(), qPrintable(describe(run)));
    QVERIFY(!QFile::exists(keyFile));
    QVERIFY(QFile::exists(m_state.filePath("HOME/varnhistory.db")));
}

QTEST_GUILESS_MAIN(TestVarnCliKeyring)
#include "test_varn_cli_keyring.moc"
