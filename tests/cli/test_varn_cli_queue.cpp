// varn-cli's queues across processes: stored, listed and removed by id; run one entry after the
// other with failed entries left for the next run; an interrupted or killed run goes on from the
// bytes it saved, and only its own saved downloads are taken.
#include "CliFixture.h"
#include "downloadManager/SavedRecordKeys.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/orvaneVo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <memory>

using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

// A progress record as the test reads it back: whose it is and what it downloads.
struct Saved {
    QString queueId;
    QString uri;
};

} // namespace

class TestVarnCliQueue : public CliFixture {
    Q_OBJECT
public:
    TestVarnCliQueue() : CliFixture(QStringLiteral("queue-test-key-1")) {}

private slots:
    void initTestCase();
    void init();
    void badQueueArgumentsAreRefused_data();
    void badQueueArgumentsAreRefused();
    void queuesAreAddedListedAndRemovedById();
    void failedEntryIsLeftForTheNextRun();
    void interruptedRunIsResumedByANewProcess();
    void killedRunIsFinishedByTheNextRun();
    void killedBeforeItsHistoryRowIsNotFetchedAgain();
    void goneSavedEntryKeepsItsBytesAndTheRunGoesOn();
    void savedDownloadOfAnotherOwnerIsNotTaken_data();
    void savedDownloadOfAnotherOwnerIsNotTaken();
    void aQueueIsRunByOneProcessAtATime_data();
    void aQueueIsRunByOneProcessAtATime();

private:
    QString addQueue(const QString& name, const QStringList& urls) const;
    QStringList listed() const;
    // Runs `args` and sends `signal` `waitMs` after a progress line of at least `percent` % that
    // follows the stderr line `marker`.
    CliRun stopDuring(const QStringList& args, const QByteArray& marker, int percent, int waitMs,
                      int signal) const;
    QList<Saved> progressRecords() const;
    // 4 parts of 1.5 MB, each paced to 400 kB/s: about 4 s.
    const QByteArray m_big = TestHttpServer::makeBody(6000000, 61);
};

void TestVarnCliQueue::initTestCase() {
    initCase();
}

void TestVarnCliQueue::init() {
    initTest();
}

QString TestVarnCliQueue::addQueue(const QString& name, const QStringList& urls) const {
    QStringList args{"queue", "add", name};
    const CliRun run = cli(args + urls);
    if (run.exitCode != 0 || run.outLines.size() != 1)
        qWarning("queue add: %s", qPrintable(describe(run)));
    return run.outLines.value(0);
}

QStringList TestVarnCliQueue::listed() const {
    const CliRun run = cli({"queue", "list"});
    if (run.exitCode != 0 || !run.errLines.isEmpty())
        qWarning("queue list: %s", qPrintable(describe(run)));
    return run.outLines;
}

CliRun TestVarnCliQueue::stopDuring(const QStringList& args, const QByteArray& marker, int percent,
                                    int waitMs, int signal) const {
    qint64 reachedAt = -1;
    const StopWhen due = [&](const QByteArray& err, qint64 elapsed) {
        const qsizetype at = err.indexOf(marker);
        if (reachedAt < 0 && at >= 0 && highestPercent(err.mid(at)) >= percent)
            reachedAt = elapsed;
        return reachedAt >= 0 && elapsed - reachedAt >= waitMs;
    };
    return runAndSignal(args, environment(), due, signal);
}

// Read in this process, while no varn-cli runs.
QList<Saved> TestVarnCliQueue::progressRecords() const {
    openDatabase();
    QList<Saved> found;
    const varn::db::TableListModel* rows = varn::vo::orvaneVo::instance().dbprogressdata();
    for (int i = 0; i < rows->count(); ++i) {
        const varn::db::Record rec = rows->at(i);
        const auto saved = varn::db::Record::fromVariant(rec.value(varn::keys::CHUNCK_OBJECT));
        found.append({rec.value(varn::keys::QUEUE_ID).toString(),
                      saved ? saved->value(varn::keys::URI).toString() : QString()});
    }
    closeDatabase();
    return found;
}

void TestVarnCliQueue::badQueueArgumentsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("no action") << QStringList{"queue"} << "queue needs add, list, run or remove";
    QTest::newRow("unknown action")
        << QStringList{"queue", "start", "1"} << "unknown queue command start";
    QTest::newRow("no name") << QStringList{"queue", "add"} << "no queue name given";
    QTest::newRow("empty name") << QStringList{"queue", "add", "", "http://h/f"}
                                << "no queue name given";
    QTest::newRow("no URL") << QStringList{"queue", "add", "films"} << "no URL given";
    QTest::newRow("not http") << QStringList{"queue", "add", "films", "http://h/a", "ftp://h/b"}
                              << "not an http or https URL: ftp://h/b";
    QTest::newRow("no id") << QStringList{"queue", "run"} << "no queue id given";
    for (const char* id : {"0", "-1", "03", "two", "1.0"})
        QTest::addRow("id %s", id)
            << QStringList{"queue", "run", id}
            << QStringLiteral("not a queue id: %1 (queue list shows the ids)").arg(id);
    QTest::newRow("two ids") << QStringList{"queue", "remove", "1", "2"} << "unexpected argument 2";
    QTest::newRow("list takes nothing")
        << QStringList{"queue", "list", "--clear"} << "unknown option --clear";
}

// Refused before the database is touched: exit 2, one error line, then the usage.
void TestVarnCliQueue::badQueueArgumentsAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const CliRun run = cli(args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(errorLines(run), QStringList{"varn-cli: " + error});
    QVERIFY(run.outLines.isEmpty());
    QVERIFY(!QFile::exists(m_state->filePath("HOME") + "/varnhistory.db"));
}

void TestVarnCliQueue::queuesAreAddedListedAndRemovedById() {
    QVERIFY(cli({"queue", "list"}).outLines.isEmpty());
    const QString films =
        addQueue("films", {m_server.url("/a"), m_server.url("/b"), m_server.url("/c")});
    const QString again = addQueue("films", {m_server.url("/d")});
    const QString spaced = addQueue(" my films ", {m_server.url("/e")});
    QVERIFY(!films.isEmpty() && films != again && again != spaced && films != spaced);
    QCOMPARE(listed(), (QStringList{films + "\tfilms\t0/3", again + "\tfilms\t0/1",
                                    spaced + "\t my films \t0/1"}));
    // Still one line a queue, whatever the name holds; the name itself is kept as typed.
    const QString odd = addQueue("a\tb\nc\x1b[2J", {m_server.url("/f")});
    QCOMPARE(listed().last(), odd + "\ta b c [2J\t0/1");
    QCOMPARE(cli({"queue", "remove", odd}).exitCode, 0);

    const CliRun removed = cli({"queue", "remove", again});
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(listed(), (QStringList{films + "\tfilms\t0/3", spaced + "\t my films \t0/1"}));
    for (const char* action : {"remove", "run"}) {
        const CliRun unknown = cli({"queue", action, again});
        QCOMPARE(unknown.exitCode, 2);
        QCOMPARE(errorLines(unknown), QStringList{"varn-cli: there is no queue with id " + again +
                                                  " (queue list shows them)"});
    }
    QCOMPARE(cli({"queue", "remove", films}).exitCode, 0);
    QCOMPARE(cli({"queue", "remove", spaced}).exitCode, 0);
    const CliRun empty = cli({"queue", "list"});
    QCOMPARE(empty.exitCode, 0);
    QVERIFY(empty.outLines.isEmpty() && empty.errLines.isEmpty());
}

// The entry between two good ones answers 404: the others are downloaded, it is reported and
// stays undone, and only it is fetched by the next run, which finishes the queue. A finished
// queue run again downloads everything again.
void TestVarnCliQueue::failedEntryIsLeftForTheNextRun() {
    const QByteArray one = TestHttpServer::makeBody(300000, 1);
    const QByteArray two = TestHttpServer::makeBody(200000, 2);
    const QByteArray three = TestHttpServer::makeBody(5000, 3);
    const QStringList urls{serve("/q/one.bin", one), m_server.url("/q/two.bin"),
                           serve("/q/three.bin", three)};
    const QString id = addQueue("q", urls);

    const CliRun first = cli({"queue", "run", id});
    QCOMPARE(first.exitCode, 1);
    QCOMPARE(first.outLines, (QStringList{docs() + "/one.bin", docs() + "/three.bin"}));
    QCOMPARE(errorLines(first).size(), 1);
    QVERIFY2(errorLines(first).first().startsWith("varn-cli: [2/3] failed:") &&
                 errorLines(first).first().contains("404"),
             qPrintable(describe(first)));
    QCOMPARE(readFile(docs() + "/one.bin"), one);
    QCOMPARE(readFile(docs() + "/three.bin"), three);
    QCOMPARE(listed(), QStringList{id + "\tq\t2/3"});

    serve("/q/two.bin", two);
    m_server.clearRequests();
    const CliRun second = cli({"queue", "run", id});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.outLines, QStringList{docs() + "/two.bin"});
    QCOMPARE(readFile(docs() + "/two.bin"), two);
    QVERIFY(m_server.requests("/q/one.bin").isEmpty());
    QVERIFY(m_server.requests("/q/three.bin").isEmpty());
    QCOMPARE(second.errLines.filter("skipped, already done").size(), 2);
    QCOMPARE(listed(), QStringList{id + "\tq\t3/3\tfinished"});

    const CliRun again = cli({"queue", "run", id});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.outLines, (QStringList{docs() + "/one (1).bin", docs() + "/two (1).bin",
                                          docs() + "/three (1).bin"}));
    QCOMPARE(readFile(docs() + "/two (1).bin"), two);
    QVERIFY(again.errLines.filter("downloading all of its entries again").size() == 1);
    QCOMPARE(listed(), QStringList{id + "\tq\t3/3\tfinished"});
}

// SIGINT during the second entry (whose URL has a percent escape): saved for this queue; the
// next run skips the first entry and resumes the second from its saved bytes.
void TestVarnCliQueue::interruptedRunIsResumedByANewProcess() {
    const QByteArray small = TestHttpServer::makeBody(20000, 4);
    const QString slow = serve("/q/Slow%20file.bin", m_big, 400000);
    const QString id = addQueue("q", {serve("/q/first.bin", small), slow});

    const CliRun stopped = stopDuring({"queue", "run", id}, "[2/2] started", 20, 1000, SIGINT);
    QCOMPARE(stopped.exitCode, 3);
    QVERIFY2(stopped.errLines.filter("[2/2] interrupted; saved for later").size() == 1,
             qPrintable(describe(stopped)));
    QVERIFY2(errorLines(stopped).last().contains("varn-cli queue run " + id),
             qPrintable(describe(stopped)));
    QCOMPARE(finalNames(), QStringList{"first.bin"});
    const QList<Saved> saved = progressRecords();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().queueId, id);

    serve("/q/Slow%20file.bin", m_big);
    m_server.clearRequests();
    const CliRun resumed = cli({"queue", "run", id});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QCOMPARE(resumed.outLines, QStringList{docs() + "/Slow file.bin"});
    QVERIFY(readFile(docs() + "/Slow file.bin") == m_big);
    QVERIFY(m_server.requests("/q/first.bin").isEmpty());
    const quint64 asked = askedRanges(m_server.requests("/q/Slow%20file.bin"), m_big.size()).bytes;
    QVERIFY2(asked < quint64(m_big.size()) * 9 / 10,
             qPrintable(QStringLiteral("fetched %1 bytes again").arg(asked)));
    QVERIFY(progressRecords().isEmpty());
    QCOMPARE(listed(), QStringList{id + "\tq\t2/2\tfinished"});
}

// kill -9 leaves the crash manifest of the running entry, tagged with the queue: the next run
// turns it into the queue's saved download and finishes it.
void TestVarnCliQueue::killedRunIsFinishedByTheNextRun() {
    constexpr int kPercent = 30;
    const QByteArray small = TestHttpServer::makeBody(20000, 5);
    // The middle entry is done by its mark alone (the record is written at the first entry and
    // the last): the next run must not fetch it again.
    const QString id = addQueue("q", {serve("/q/small.bin", small), serve("/q/middle.bin", small),
                                      serve("/q/killed.bin", m_big, 400000)});
    const CliRun killed =
        stopDuring({"queue", "run", id}, "[3/3] started", kPercent, 1500, SIGKILL);
    QVERIFY2(killed.exitCode == -1, qPrintable(describe(killed)));
    QCOMPARE(finalNames(), (QStringList{"middle.bin", "small.bin"}));

    serve("/q/killed.bin", m_big);
    m_server.clearRequests();
    const CliRun next = cli({"queue", "run", id});
    QVERIFY2(next.exitCode == 0, qPrintable(describe(next)));
    QCOMPARE(next.outLines, QStringList{docs() + "/killed.bin"});
    QVERIFY(readFile(docs() + "/killed.bin") == m_big);
    QVERIFY(m_server.requests("/q/middle.bin").isEmpty());
    QCOMPARE(finalNames(), (QStringList{"killed.bin", "middle.bin", "small.bin"}));
    // At least kPercent % was held when a manifest was last written before the kill.
    const quint64 asked = askedRanges(m_server.requests("/q/killed.bin"), m_big.size()).bytes;
    QVERIFY2(asked <= quint64(m_big.size()) * (100 - kPercent) / 100,
             qPrintable(QStringLiteral("fetched %1 bytes again").arg(asked)));
    QVERIFY(progressRecords().isEmpty());
    QCOMPARE(listed(), QStringList{id + "\tq\t3/3\tfinished"});
}

// Killed once the file has its name but before its history row is written (another process holds
// the database's write lock meanwhile): the next run finishes the entry from the bytes in place,
// with nothing fetched and no second copy.
void TestVarnCliQueue::killedBeforeItsHistoryRowIsNotFetchedAgain() {
    const QString id = addQueue("q", {serve("/q/named.bin", m_big, 400000)});
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(VARN_CLI), {"queue", "run", id});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    std::unique_ptr<RawDatabase> writer;
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(docs() + "/named.bin") && clock.elapsed() < kRunTimeoutMs &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(5);
        err += process.readAllStandardError();
        if (!writer && highestPercent(err.mid(err.indexOf("[1/1] started"))) >= 30) {
            writer = std::make_unique<RawDatabase>(m_state->filePath("HOME/varnhistory.db"),
                                                   "queue-test-key-1");
            QVERIFY(writer->exec("BEGIN IMMEDIATE"));
        }
    }
    QVERIFY2(writer && QFile::exists(docs() + "/named.bin"), err.constData());
    QTest::qWait(300); // waiting for the write lock, its history row not written yet
    signalChild(process, SIGKILL);
    QVERIFY(process.waitForFinished());
    QVERIFY(writer->exec("ROLLBACK"));
    writer.reset();

    serve("/q/named.bin", m_big);
    m_server.clearRequests();
    const CliRun next = cli({"queue", "run", id});
    QVERIFY2(next.exitCode == 0, qPrintable(describe(next)));
    QCOMPARE(finalNames(), QStringList{"named.bin"});
    QVERIFY(readFile(docs() + "/named.bin") == m_big);
    QCOMPARE(askedRanges(m_server.requests("/q/named.bin"), m_big.size()).bytes, quint64(0));
    QCOMPARE(listed(), QStringList{id + "\tq\t1/1\tfinished"});
    QCOMPARE(cli({"history"}).outLines.size(), 1);
    QVERIFY(progressRecords().isEmpty());
}

// The saved entry's URL is gone by the next run: it is reported, its saved bytes stay (another
// URL of the file can continue them), and the entries after it are still downloaded.
void TestVarnCliQueue::goneSavedEntryKeepsItsBytesAndTheRunGoesOn() {
    const QByteArray last = TestHttpServer::makeBody(30000, 6);
    const QString id =
        addQueue("q", {serve("/q/moved.bin", m_big, 400000), m_server.url("/q/last.bin")});
    QCOMPARE(stopDuring({"queue", "run", id}, "[1/2] started", 20, 500, SIGINT).exitCode, 3);
    TestResource gone;
    gone.status = 404;
    m_server.setResource("/q/moved.bin", gone);
    serve("/q/last.bin", last);

    const CliRun run = cli({"queue", "run", id});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(errorLines(run).size() == 1 &&
                 errorLines(run).first().startsWith("varn-cli: [1/2] failed"),
             qPrintable(describe(run)));
    QCOMPARE(run.outLines, QStringList{docs() + "/last.bin"});
    QCOMPARE(readFile(docs() + "/last.bin"), last);
    QCOMPARE(listed(), QStringList{id + "\tq\t1/2"});
    const QList<Saved> saved = progressRecords();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().queueId, id);

    serve("/q/elsewhere.bin", m_big);
    const CliRun moved = cli({"resume", "--url", m_server.url("/q/elsewhere.bin")});
    QVERIFY2(moved.exitCode == 0, qPrintable(describe(moved)));
    QVERIFY(readFile(moved.outLines.last()) == m_big);
    QCOMPARE(listed(), QStringList{id + "\tq\t2/2\tfinished"});
}

void TestVarnCliQueue::savedDownloadOfAnotherOwnerIsNotTaken_data() {
    QTest::addColumn<bool>("ownerIsQueue");
    QTest::newRow("a single download's") << false;
    QTest::newRow("another queue's") << true;
}

// A queue whose entry has the URL of a download saved by `get` or by another queue downloads it
// anew and leaves that record to its owner, who still resumes it.
void TestVarnCliQueue::savedDownloadOfAnotherOwnerIsNotTaken() {
    QFETCH(bool, ownerIsQueue);
    const QString url = serve("/shared.bin", m_big, 400000);
    const QString owner = ownerIsQueue ? addQueue("owner", {url}) : QStringLiteral("0");
    const QStringList ownerRun =
        ownerIsQueue ? QStringList{"queue", "run", owner} : QStringList{"get", url, "--parts", "4"};
    const QByteArray marker = ownerIsQueue ? "[1/1] started" : "";
    QCOMPARE(stopDuring(ownerRun, marker, 20, 500, SIGINT).exitCode, 3);
    QCOMPARE(progressRecords().size(), 1);

    const QString other = addQueue("other", {url});
    serve("/shared.bin", m_big);
    m_server.clearRequests();
    const CliRun run = cli({"queue", "run", other});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(readFile(docs() + "/shared.bin") == m_big);
    QVERIFY(askedRanges(m_server.requests("/shared.bin"), m_big.size()).bytes >=
            quint64(m_big.size()));
    const QList<Saved> saved = progressRecords();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().queueId, owner);

    m_server.clearRequests();
    const CliRun resumed = cli(ownerIsQueue ? ownerRun : QStringList{"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QVERIFY(readFile(docs() + "/shared (1).bin") == m_big);
    QVERIFY(askedRanges(m_server.requests("/shared.bin"), m_big.size()).bytes <
            quint64(m_big.size()));
}

void TestVarnCliQueue::aQueueIsRunByOneProcessAtATime_data() {
    QTest::addColumn<bool>("together");
    QTest::newRow("the second while the first downloads") << false;
    QTest::newRow("both started at once") << true;
}

// Two runs of one queue: one of them downloads every entry, once, with one history row each;
// the other says the queue is in use and exits 4 having done nothing.
void TestVarnCliQueue::aQueueIsRunByOneProcessAtATime() {
    QFETCH(bool, together);
    const QByteArray small = TestHttpServer::makeBody(40000, 8);
    const QString id =
        addQueue("q", {serve("/once/big.bin", m_big, 400000), serve("/once/small.bin", small)});
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(QStringLiteral(VARN_CLI), {"queue", "run", id});
    QVERIFY(first.waitForStarted());
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!together && !err.contains("[1/2] started") && clock.elapsed() < kRunTimeoutMs &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(20);
        err += first.readAllStandardError();
    }
    const CliRun second = cli({"queue", "run", id});
    CliRun one = collect(first, 0);
    one.errLines.prepend(QString::fromLocal8Bit(err));
    const bool firstWon = one.exitCode == 0;
    const CliRun& winner = firstWon ? one : second;
    const CliRun& refused = firstWon ? second : one;
    QVERIFY2(winner.exitCode == 0, qPrintable(describe(one) + " // " + describe(second)));
    QVERIFY2(together || firstWon, qPrintable(describe(second)));
    QCOMPARE(refused.exitCode, 4);
    QCOMPARE(errorLines(refused),
             QStringList{"varn-cli: queue " + id +
                         " is in use: another process (varn-cli or the app) is running it; "
                         "nothing was done. Run it again once that run has ended"});
    QVERIFY(refused.outLines.isEmpty());
    QCOMPARE(winner.outLines, (QStringList{docs() + "/big.bin", docs() + "/small.bin"}));

    QCOMPARE(finalNames(), (QStringList{"big.bin", "small.bin"}));
    QVERIFY(readFile(docs() + "/big.bin") == m_big);
    QCOMPARE(readFile(docs() + "/small.bin"), small);
    QCOMPARE(askedRanges(m_server.requests("/once/big.bin"), m_big.size()).bytes,
             quint64(m_big.size()));
    QCOMPARE(askedRanges(m_server.requests("/once/small.bin"), small.size()).bytes,
             quint64(small.size()));
    QCOMPARE(cli({"history"}).outLines.size(), 2);
    QCOMPARE(listed(), QStringList{id + "\tq\t2/2\tfinished"});
}

QTEST_GUILESS_MAIN(TestVarnCliQueue)
#include "test_varn_cli_queue.moc"
