// varn-cli across processes: an interrupted download is saved in the database and resumed by a
// new process, also from a new URL of the same file; the history is kept and can be cleared.
#include "CliRunner.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/ProgressRecords.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

class TestVarnCliResume : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void interruptedGetIsResumedByANewProcess();
    void interruptedResumeReplacesItsRecord();
    void killedResumeLeavesARecordOfItsFiles();
    void interruptBeforeTheServerAnswersSavesNothing();
    void goneUrlIsContinuedFromAnotherUrlOfTheFile();
    void newVersionOfTheFileIsNotJoinedToTheSavedBytes();
    void urlServingOtherBytesIsRefused_data();
    void urlServingOtherBytesIsRefused();
    void resumedQueueDownloadMarksItsEntryDone();
    void historyListsAndClears();
    void foreignDatabaseIsRefusedAndLeftAlone_data();
    void foreignDatabaseIsRefusedAndLeftAlone();

private:
    QProcessEnvironment environment() const;
    CliRun cli(const QStringList& args) const { return runCli(args, environment()); }
    // Starts `args`, waits for the first progress line, lets it run a little, sends SIGINT.
    CliRun interrupted(const QStringList& args, int afterMs = 600, int signal = SIGINT) const;
    QString slowResource(const QString& path) {
        TestResource r;
        r.body = m_body;
        r.bytesPerSecond = 400000;
        m_server.setResource(path, r);
        return m_server.url(path);
    }
    void serveFast(const QString& path, const QByteArray& body) {
        TestResource r;
        r.body = body;
        m_server.setResource(path, r);
    }
    QString docs() const { return m_state->filePath("DOCUMENTS"); }
    // Opens the same database in this process (after the varn-cli runs have ended).
    void openDatabase() const;
    static void closeDatabase();

    TestHttpServer m_server;
    QByteArray m_body = TestHttpServer::makeBody(6000000, 77);
    std::unique_ptr<QTemporaryDir> m_state;
};

void TestVarnCliResume::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    QVERIFY(m_server.isListening());
}

void TestVarnCliResume::init() {
    m_state = std::make_unique<QTemporaryDir>();
}

QProcessEnvironment TestVarnCliResume::environment() const {
    QProcessEnvironment env = cliEnvironment(m_state->path());
    env.insert(QStringLiteral("VARN_LOW_SPEED_TIME"), QStringLiteral("3"));
    return env;
}

CliRun TestVarnCliResume::interrupted(const QStringList& args, int afterMs, int signal) const {
    return interruptedRun(args, environment(), afterMs, signal);
}

void TestVarnCliResume::interruptedGetIsResumedByANewProcess() {
    const QString url = slowResource("/movie.bin");
    const CliRun first = interrupted({"get", url, "--parts", "4"});
    QCOMPARE(first.exitCode, 3);
    QVERIFY2(errorLines(first).last().contains("the download was saved"),
             qPrintable(describe(first)));
    QVERIFY(!QFile::exists(docs() + "/movie.bin"));

    serveFast("/movie.bin", m_body);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(resumed.outLines.last(), docs() + "/movie.bin");
    QCOMPARE(readFile(docs() + "/movie.bin"), m_body);
    // Every part went on from where it stopped: nothing was fetched twice.
    const QList<QByteArray> freshStarts{"bytes=0-", "bytes=1500000-", "bytes=3000000-",
                                        "bytes=4500000-"};
    for (const auto& request : m_server.requests("/movie.bin")) {
        const QByteArray range = request.header("Range");
        if (range == "bytes=0-1024")
            continue; // the probe
        for (const QByteArray& fresh : freshStarts)
            QVERIFY2(!range.startsWith(fresh), range.constData());
    }

    const CliRun again = cli({"resume"});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(errorLines(again).first().contains("no saved download"));
}

void TestVarnCliResume::interruptedResumeReplacesItsRecord() {
    const QString url = slowResource("/twice.bin");
    QCOMPARE(interrupted({"get", url, "--parts", "4"}).exitCode, 3);
    const CliRun second = interrupted({"resume"});
    QCOMPARE(second.exitCode, 3);
    serveFast("/twice.bin", m_body);
    QCOMPARE(cli({"resume"}).exitCode, 0);
    QCOMPARE(readFile(docs() + "/twice.bin"), m_body);
    // A stale second record would be offered now, naming chunk files that are gone.
    QCOMPARE(cli({"resume"}).exitCode, 1);
}

void TestVarnCliResume::killedResumeLeavesARecordOfItsFiles() {
    const QString url = slowResource("/killed.bin");
    QCOMPARE(interrupted({"get", url, "--parts", "4"}).exitCode, 3);
    // Killed outright: nothing can be saved at that moment, yet the record must still name the
    // files the resumed download moved and went on filling.
    const CliRun killed = interrupted({"resume"}, 600, SIGKILL);
    QCOMPARE(killed.exitCode, -1);
    serveFast("/killed.bin", m_body);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(readFile(docs() + "/killed.bin"), m_body);
    for (const auto& request : m_server.requests("/killed.bin")) {
        const QByteArray range = request.header("Range");
        for (const char* fresh :
             {"bytes=0-1499999", "bytes=1500000-", "bytes=3000000-", "bytes=4500000-"})
            QVERIFY2(!range.startsWith(fresh), range.constData());
    }
}

void TestVarnCliResume::interruptBeforeTheServerAnswersSavesNothing() {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(VARN_CLI),
                  {"get", "http://127.0.0.1:1/never.bin", "--retries", "100"});
    QVERIFY(process.waitForStarted());
    QTest::qWait(1200);
    signalChild(process, SIGINT);
    const CliRun run = collect(process, 0);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(errorLines(run).last().contains("nothing was saved"), qPrintable(describe(run)));
    QCOMPARE(cli({"resume"}).exitCode, 1);
}

void TestVarnCliResume::goneUrlIsContinuedFromAnotherUrlOfTheFile() {
    const QString url = slowResource("/old/file.bin");
    QCOMPARE(interrupted({"get", url, "--parts", "3"}).exitCode, 3);
    TestResource gone;
    gone.status = 404;
    m_server.setResource("/old/file.bin", gone);
    const CliRun refused = cli({"resume"});
    QCOMPARE(refused.exitCode, 5); // the server refuses the URL
    QVERIFY2(errorLines(refused).last().contains("--url"), qPrintable(describe(refused)));

    serveFast("/other/file.bin", TestHttpServer::makeBody(m_body.size() + 1, 3));
    const CliRun different = cli({"resume", "--url", m_server.url("/other/file.bin")});
    QCOMPARE(different.exitCode, 8); // a different file: its bytes must not be mixed in

    serveFast("/new/My%20File.bin", m_body);
    const CliRun moved = cli({"resume", "--url", m_server.url("/new/My%20File.bin")});
    QCOMPARE(moved.exitCode, 0);
    QCOMPARE(readFile(moved.outLines.last()), m_body);
    const CliRun history = cli({"history"});
    QVERIFY2(history.outLines.last().endsWith(m_server.url("/new/My File.bin")),
             qPrintable(describe(history)));
}

// The server now sends another version of the file, of the same size: `resume` refuses it and
// keeps what was saved; another URL of the same file, whose server tags it its own way, may
// still finish it.
void TestVarnCliResume::newVersionOfTheFileIsNotJoinedToTheSavedBytes() {
    TestResource r;
    r.body = m_body;
    r.bytesPerSecond = 400000;
    r.extraHeaders = {{"ETag", "\"1\""}};
    m_server.setResource("/v.bin", r);
    QCOMPARE(interrupted({"get", m_server.url("/v.bin"), "--parts", "4"}).exitCode, 3);
    r.body = TestHttpServer::makeBody(m_body.size(), 78);
    r.bytesPerSecond = 0;
    r.extraHeaders = {{"ETag", "\"2\""}};
    m_server.setResource("/v.bin", r);
    const CliRun refused = cli({"resume"});
    QCOMPARE(refused.exitCode, 8);
    QVERIFY2(errorLines(refused).last().contains("the file has changed"),
             qPrintable(describe(refused)));
    QVERIFY(!QFile::exists(docs() + "/v.bin"));

    TestResource mirror;
    mirror.body = m_body;
    mirror.extraHeaders = {{"ETag", "\"mirror\""}};
    m_server.setResource("/mirror/v.bin", mirror);
    const CliRun moved = cli({"resume", "--url", m_server.url("/mirror/v.bin")});
    QCOMPARE(moved.exitCode, 0);
    QCOMPARE(readFile(moved.outLines.last()), m_body);
}

void TestVarnCliResume::urlServingOtherBytesIsRefused_data() {
    QTest::addColumn<bool>("onlyTheLastHeldByte");
    QTest::newRow("another file of the same size") << false;
    QTest::newRow("the same file but for its last byte held") << true;
}

// `resume --url` with a URL whose file has the size of the saved one but other bytes where the
// saved ones are: refused with words that say so, and nothing is written (no file, no history
// row, the saved bytes as they were); a URL of the same file then finishes it.
void TestVarnCliResume::urlServingOtherBytesIsRefused() {
    QFETCH(bool, onlyTheLastHeldByte);
    TestResource r;
    r.body = m_body;
    r.bytesPerSecond = 400000;
    r.extraHeaders = {{"ETag", "\"a\""}};
    m_server.setResource("/a/first.bin", r);
    QCOMPARE(interrupted({"get", m_server.url("/a/first.bin"), "--parts", "4"}).exitCode, 3);

    openDatabase();
    const varn::SavedDownloadRecord saved =
        varn::savedDownloadOf(*varn::VARNDBManager::lastProgressRecord());
    closeDatabase();
    quint64 lastHeld = 0;
    for (const varn::ChunkEntry& e : saved.entries) {
        if (e.bytesLength > 0)
            lastHeld = qMax<quint64>(lastHeld, e.fromByte + quint64(e.bytesLength) - 1);
    }
    QVERIFY(lastHeld > 0);
    const QString part = saved.entries.first().bytes;
    const QByteArray heldBefore = readFile(part);

    QByteArray other = TestHttpServer::makeBody(m_body.size(), 79);
    if (onlyTheLastHeldByte) {
        other = m_body;
        other[qsizetype(lastHeld)] = char(~other[qsizetype(lastHeld)]);
    }
    TestResource impostor;
    impostor.body = other;
    impostor.extraHeaders = {{"ETag", "\"b\""}};
    m_server.setResource("/b/second.bin", impostor);
    m_server.clearRequests();
    const CliRun refused = cli({"resume", "--url", m_server.url("/b/second.bin")});
    QCOMPARE(refused.exitCode, 8); // another file
    QCOMPARE(errorLines(refused).size(), 1);
    QVERIFY2(errorLines(refused).first().startsWith(
                 "varn-cli: the URL serves another file: its bytes ") &&
                 errorLines(refused).first().endsWith(
                     " differ from the bytes already fetched; the saved download is kept as it "
                     "was"),
             qPrintable(describe(refused)));
    QVERIFY(refused.outLines.isEmpty());
    QVERIFY(QDir(docs()).entryList(QDir::Files).isEmpty());
    QVERIFY(readFile(part) == heldBefore);
    QVERIFY(cli({"history"}).outLines.isEmpty());
    // Only the few stretches compared were asked for, none of the rest.
    for (const auto& request : m_server.requests("/b/second.bin"))
        QVERIFY2(request.header("Range").startsWith("bytes="), request.header("Range").constData());
    QVERIFY(m_server.requests("/b/second.bin").size() <= 5); // the probe, up to four stretches

    serveFast("/c/same.bin", m_body);
    const CliRun moved = cli({"resume", "--url", m_server.url("/c/same.bin")});
    QCOMPARE(moved.exitCode, 0);
    QVERIFY(readFile(moved.outLines.last()) == m_body);
    QCOMPARE(cli({"history"}).outLines.size(), 1);
}

void TestVarnCliResume::openDatabase() const {
    for (const char* name : {"HOME", "CONFIG"})
        qputenv(QStringLiteral("VARN_%1_DIR").arg(name).toLatin1(),
                m_state->filePath(name).toLocal8Bit());
    varn::VARNDBManager::instance().initDB();
}

void TestVarnCliResume::closeDatabase() {
    varn::db::dataBaseManager::shutdown();
    varn::VARNDBManager::release();
}

void TestVarnCliResume::resumedQueueDownloadMarksItsEntryDone() {
    using varn::db::Record;
    using varn::vo::QueueEntry;
    using varn::vo::QueueRecord;
    const QString typed = m_server.url("/queue/Part%20two.bin");
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 400000;
    m_server.setResource("/queue/Part%20two.bin", slow);
    QCOMPARE(interrupted({"get", typed, "--parts", "2"}).exitCode, 3);

    // As the queue processor would have left it: the queue, and the saved entry's record.
    openDatabase();
    varn::VARNDBManager& db = varn::VARNDBManager::instance();
    db.addQueue(QueueRecord::make("q", {m_server.url("/queue/one.bin"), typed},
                                  QDateTime::currentDateTime()));
    const Record queue = varn::vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    QueueEntry::setSuccess(QueueRecord::entries(queue).first(), true);
    db.updateQueue(queue);
    Record progress = *varn::VARNDBManager::lastProgressRecord();
    progress.set("queueId", queue.value("id").toString());
    db.updateProgress(progress);
    closeDatabase();

    serveFast("/queue/Part%20two.bin", m_body);
    const CliRun resumed = cli({"resume"});
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(readFile(docs() + "/Part two.bin"), m_body);

    openDatabase();
    const Record after = varn::vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    const bool secondDone = QueueEntry::success(QueueRecord::entries(after).at(1));
    const bool finished = after.value("queue_success").toBool();
    const bool noneSaved = !varn::VARNDBManager::lastProgressRecord().has_value();
    closeDatabase();
    QVERIFY(secondDone);
    QVERIFY(finished);
    QVERIFY(noneSaved);
}

void TestVarnCliResume::historyListsAndClears() {
    serveFast("/a.bin", "first file");
    serveFast("/b.bin", "second file");
    QCOMPARE(cli({"get", m_server.url("/a.bin"), "--dir", docs()}).exitCode, 0);
    QCOMPARE(cli({"get", m_server.url("/b.bin"), "--dir", docs()}).exitCode, 0);
    const CliRun history = cli({"history"});
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(history.outLines.size(), 2);
    const QStringList row = history.outLines.last().split('\t');
    QCOMPARE(row.size(), 4);
    QCOMPARE(row.at(2), QString("b.bin"));
    QCOMPARE(row.at(3), m_server.url("/b.bin"));
    QVERIFY(row.at(1).contains(QRegularExpression(
        "^[A-Z][a-z]{2} [A-Z][a-z]{2} \\d{1,2} \\d\\d:\\d\\d:\\d\\d GMT[+-]\\d{4} \\d{4}$")));
    QCOMPARE(cli({"history", "--clear"}).exitCode, 0);
    QVERIFY(cli({"history"}).outLines.isEmpty());
}

void TestVarnCliResume::foreignDatabaseIsRefusedAndLeftAlone_data() {
    QTest::addColumn<bool>("passwordConfigured");
    QTest::newRow("password configured") << true;
    QTest::newRow("no password file yet") << false;
}

void TestVarnCliResume::foreignDatabaseIsRefusedAndLeftAlone() {
    QFETCH(bool, passwordConfigured);
    QDir().mkpath(m_state->filePath("HOME"));
    const QString dbFile = m_state->filePath("HOME") + "/varnhistory.db";
    const QByteArray foreign = "this is somebody's notes file, not a database\n";
    QFile f(dbFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(foreign);
    f.close();
    QProcessEnvironment env = environment();
    if (passwordConfigured)
        env.insert("VARN_DB_PASSWORD", "0123456789abcdef");
    serveFast("/f.bin", m_body);
    // history needs the database at once; get starts downloading while the key is derived and
    // fails as soon as the database turns out to be unusable (a file it finished stays).
    for (const QStringList& args :
         {QStringList{"history"}, QStringList{"get", m_server.url("/f.bin")}}) {
        const CliRun run = runCli(args, env);
        QCOMPARE(run.exitCode, 11); // the database cannot be opened
        QVERIFY2(errorLines(run).size() == 1 && errorLines(run).first().contains(dbFile),
                 qPrintable(describe(run)));
        QCOMPARE(readFile(dbFile), foreign);
    }
}

QTEST_GUILESS_MAIN(TestVarnCliResume)
#include "test_varn_cli_resume.moc"
