// varn-cli processes and the database they share, as they meet it at start: several started at
// the same moment on one home folder all get the same password and the same file; a home folder
// that cannot take the file is named as the cause.
#include "CliRunner.h"
#include "support/TestFiles.h"
#include "utils/db/RawDatabase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using varn::test::readFile;
using varn::test::writeFile;

class TestVarnCliDatabase : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsAtOnceAllSucceed();
    void homeFolderThatCannotBeWrittenIsNamed_data();
    void homeFolderThatCannotBeWrittenIsNamed();
    void storeFilesAreReadableByTheUserAlone();

private:
    QProcessEnvironment environment() const;
    QString databaseFile() const { return m_state->filePath("HOME/varnhistory.db"); }
    QByteArray password() const {
        return readFile(m_state->filePath("CONFIG/db-password")).trimmed();
    }

    std::unique_ptr<QTemporaryDir> m_state;
};

void TestVarnCliDatabase::init() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_state->isValid());
    QVERIFY(QDir().mkpath(m_state->filePath("HOME")));
}

QProcessEnvironment TestVarnCliDatabase::environment() const {
    return cliEnvironment(m_state->path());
}

void TestVarnCliDatabase::startsAtOnceAllSucceed() {
    constexpr int kProcesses = 6;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kProcesses; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment());
    }
    for (auto& process : processes)
        process->start(QStringLiteral(VARN_CLI), {"history"});
    for (auto& process : processes) {
        const CliRun run = collect(*process, 0);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    }
    RawDatabase raw(databaseFile(), password());
    QCOMPARE(raw.scalar("PRAGMA journal_mode"), QVariant("wal"));
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE "
                        "'varndownload%'"),
             QVariant(3));
    QCOMPARE(QDir(m_state->filePath("CONFIG")).entryList(QDir::Files), QStringList{"db-password"});
}

void TestVarnCliDatabase::homeFolderThatCannotBeWrittenIsNamed_data() {
    QTest::addColumn<bool>("readOnlyFolder"); // else a file where the folder should be
    QTest::addColumn<QString>("fragment");
    QTest::newRow("folder of mode 0555") << true << "cannot be written";
    QTest::newRow("file in place of the folder") << false << "is not a folder";
}

void TestVarnCliDatabase::homeFolderThatCannotBeWrittenIsNamed() {
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, fragment);
    const QString home = m_state->filePath("HOME");
    QProcessEnvironment env = environment();
    // The password file is not what is tried here.
    env.insert(QStringLiteral("VARN_DB_PASSWORD"), QStringLiteral("0123456789abcdef"));
    QString program = QStringLiteral(VARN_CLI);
    QStringList args{"history"};
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
        if (::geteuid() == 0) {
            // Permission bits do not bind root: the run is made as nobody, whom they bind.
            program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (program.isEmpty())
                QSKIP("running as root, and setpriv is missing to run as another user");
            QVERIFY(QFile::setPermissions(m_state->path(), QFile::permissions(home)));
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", VARN_CLI} + args;
        }
    } else {
        QVERIFY(QDir(home).removeRecursively());
        QVERIFY(writeFile(home, "a file, not a folder\n"));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    const CliRun run = collect(process, 0);
    QCOMPARE(run.exitCode, 11); // the database cannot be opened
    QVERIFY2(errorLines(run).size() == 1 && errorLines(run).first().contains(home + ' ') &&
                 errorLines(run).first().contains(fragment),
             qPrintable(describe(run)));
    QVERIFY(!QFile::exists(databaseFile()));
}

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

// Whatever the umask, the database and its -wal and -shm are made 0600, and made so again when
// they were not; a password file that others could read is made 0600, and the user is told once.
void TestVarnCliDatabase::storeFilesAreReadableByTheUserAlone() {
    const mode_t previous = ::umask(022);
    const CliRun first = runCli({"history"}, environment());
    const QString key = m_state->filePath("CONFIG/db-password");
    QVERIFY2(first.exitCode == 0 && first.errLines.isEmpty(), qPrintable(describe(first)));
    QCOMPARE(modeOf(databaseFile()), mode_t(0600));
    QCOMPARE(modeOf(key), mode_t(0600));
    {
        // Held open in the log's mode, so that the -wal and -shm are there for the next start.
        RawDatabase held(databaseFile(), password());
        QCOMPARE(held.scalar("SELECT count(*) FROM varndownload"), QVariant(0));
        const QStringList files{databaseFile(), databaseFile() + "-wal", databaseFile() + "-shm"};
        for (const QString& file : files)
            QVERIFY2(::chmod(QFile::encodeName(file).constData(), 0644) == 0, qPrintable(file));
        QVERIFY(::chmod(QFile::encodeName(key).constData(), 0644) == 0);
        const CliRun second = runCli({"history"}, environment());
        QVERIFY2(second.exitCode == 0 && second.errLines.size() == 1, qPrintable(describe(second)));
        QVERIFY2(second.errLines.first().startsWith("varn-cli: the password file " + key) &&
                     second.errLines.first().contains("(mode 0644)") &&
                     second.errLines.first().contains("readable by you alone (0600)"),
                 qPrintable(describe(second)));
        for (const QString& file : files)
            QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(key), mode_t(0600));
    }
    const CliRun third = runCli({"history"}, environment());
    QVERIFY2(third.exitCode == 0 && third.errLines.isEmpty(), qPrintable(describe(third)));
    ::umask(previous);
}

QTEST_GUILESS_MAIN(TestVarnCliDatabase)
#include "test_varn_cli_database.moc"
