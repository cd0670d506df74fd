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
// session bus the test runs on (dbus-run-session), with its keyrings in a temporary home; and
// where no session bus can be, none is looked for.
class TestVarnCliKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keyFileMovesIntoTheKeyringAndANewProcessOpens();
    void withoutASessionBusNoDBusIsLoaded();

private:
    QProcessEnvironment environment() const;
    QString startKeyring();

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
    for (const char* folder : {"USER/.local/share", "RUN", "HOME", "CONFIG"})
        QVERIFY(QDir().mkpath(m_state.filePath(folder)));
    QVERIFY(QFile::setPermissions(m_state.filePath("RUN"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Why the keyring could not be started; empty once it answers on the bus.
QString TestVarnCliKeyring::startKeyring() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral(
            "gnome-keyring-daemon is not installed (scripts/setup.sh installs it)");
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral(
            "no session bus (the test runs under dbus-run-session where there is one)");
    m_keyring.setProcessEnvironment(environment());
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
    if (!m_keyring.waitForStarted())
        return QStringLiteral("gnome-keyring-daemon does not start");
    // The password of the login keyring it makes, read up to the end of its input.
    m_keyring.write("keyring-test-pass");
    m_keyring.closeWriteChannel();
    const auto registered = [] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.secrets"));
    };
    if (!QTest::qWaitFor(registered, 30000))
        return QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
    return {};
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
    if (const QString why = startKeyring(); !why.isEmpty())
        QSKIP(qPrintable(why));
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

// No address, no bus socket in the runtime folder, no display to start a bus for: the key goes to
// its file as where no keyring answers, and the D-Bus libraries are never loaded (the dynamic
// linker names every library it loads under LD_DEBUG=files).
void TestVarnCliKeyring::withoutASessionBusNoDBusIsLoaded() {
    QTemporaryDir state;
    QProcessEnvironment env = cliEnvironment(state.path());
    for (const char* name :
         {"VARN_KEYRING", "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), state.path());
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const CliRun run = runCli({"history"}, env);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(QFile::exists(state.filePath("CONFIG/db-password")));
    const QString said = run.errLines.join(u'\n');
    QVERIFY2(said.contains("no keyring answers here"), qPrintable(said));
    for (const char* library : {"libdbus-1", "libQt6DBus", "libqt6keychain", "libvarnkeyring"})
        QVERIFY2(!said.contains(QLatin1String(library)), library);
    QVERIFY2(said.contains("libcurl"), "LD_DEBUG names the libraries loaded");
}

QTEST_GUILESS_MAIN(TestVarnCliKeyring)
#include "test_varn_cli_keyring.moc"
