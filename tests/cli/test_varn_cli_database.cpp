// varn-cli processes and the database they share, as they meet it at start: several started at
// the same moment on one home folder all get the same password and the same file.
#include "CliRunner.h"
#include "support/TestFiles.h"
#include "utils/db/RawDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

using varn::test::readFile;

class TestVarnCliDatabase : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsAtOnceAllSucceed();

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "CHUNK", "CONFIG", "DOCUMENTS"})
        env.insert(QStringLiteral("VARN_%1_DIR").arg(name), m_state->filePath(name));
    env.remove(QStringLiteral("VARN_DB_PASSWORD"));
    return env;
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

QTEST_GUILESS_MAIN(TestVarnCliDatabase)
#include "test_varn_cli_database.moc"
