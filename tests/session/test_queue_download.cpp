// The queue processor over real downloads and a real database: which entries it downloads,
// skips, resumes or passes over, what it writes, and how a stopped run is picked up again.
#include "platform/VarnError.h"
#include "session/DownloadSession.h"
#include "session/QueueDownload.h"
#include "session/QueueStatus.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

class TestQueueDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runWalksEveryEntry_data();
    void runWalksEveryEntry();
    void savedEntryOfThisQueueIsResumed();
    void stoppedRunIsResumedByTheNextRun();
    void aQueueWhoseRecordCannotBeWrittenStops();
    void aStoppedRunEndsThoughItsRecordCannotBeWritten_data();
    void aStoppedRunEndsThoughItsRecordCannotBeWritten();
    void anEntryAssembledAfterBackIsMarkedAtItsPosition();
    void entriesDoneElsewhereMeanwhileAreSkipped_data();
    void entriesDoneElsewhereMeanwhileAreSkipped();
    void aQueueRemovedElsewhereStopsTheRun();
    void entriesBetweenTheFirstAndTheLastLeaveTheRecordAsItWas();

private:
    // Stores a queue of these URLs and makes it the one being processed; returns the stored
    // record.
    db::Record storeQueue(const QStringList& urls);
    // Hands the processor the queue's entries and runs it to its end.
    void run(const db::Record& queue, int timeoutMs = 30000);
    void start(const db::Record& queue);
    db::TableListModel* progress() const { return vo::orvaneVo::instance().dbprogressdata(); }
    db::TableListModel* history() const { return vo::orvaneVo::instance().dbdata(); }
    qint64 bytesServed(const QString& path) const;

    TestHttpServer m_server;
    std::unique_ptr<varn::test::TestStore> m_store;
    QList<int> m_started;
    QList<int> m_written;
    QByteArray m_body = TestHttpServer::makeBody(300000, 5);
};

void TestQueueDownload::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    qputenv("VARN_LOW_SPEED_TIME", "2");
}

void TestQueueDownload::init() {
    m_store = std::make_unique<varn::test::TestStore>();
    m_server.clearRequests();
    m_started.clear();
    m_written.clear();
    QueueDownload& p = QueueDownload::instance();
    connect(&p, &QueueDownload::downloadStarted, this, [this](int at) { m_started << at; });
    p.setScreen({{}, [this](int at) {
                     m_written << at;
                     QueueStatus::update(at);
                 }});
}

void TestQueueDownload::cleanup() {
    QueueDownload::release();
    m_store.reset();
}

db::Record TestQueueDownload::storeQueue(const QStringList& urls) {
    VARNDBManager::instance().addQueue(vo::QueueRecord::make(QStringLiteral("q"), urls));
    const db::TableListModel* queues = vo::orvaneVo::instance().dbdownloadqueuedata();
    const db::Record stored = queues->at(queues->count() - 1);
    vo::orvaneVo::instance().setExecutingQueueElement(vo::QueueRecord::processingCopy(stored));
    return *vo::orvaneVo::instance().executingQueueElement();
}

void TestQueueDownload::start(const db::Record& queue) {
    QueueDownload& p = QueueDownload::instance();
    p.reset();
    p.setQueueId(queue.value(vo::QueueRecord::ID).toString());
    for (const db::Record& entry : vo::QueueRecord::entries(queue))
        p.setData(entry);
    p.init();
}

void TestQueueDownload::run(const db::Record& queue, int timeoutMs) {
    QSignalSpy ended(&QueueDownload::instance(), &QueueDownload::runEnded);
    start(queue);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), timeoutMs);
}

// What the requests for `path` asked for, by their ranges (the whole body without one).
qint64 TestQueueDownload::bytesServed(const QString& path) const {
    const qint64 size = m_body.size();
    qint64 total = 0;
    for (const auto& r : m_server.requests(path)) {
        const QByteArray range = r.header("Range");
        if (!range.startsWith("bytes=")) {
            total += size;
            continue;
        }
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = ends.value(1).isEmpty() ? size - 1 : ends.value(1).toLongLong();
        total += qMin(last, size - 1) - first + 1;
    }
    return total;
}

// "ok" is served, "404" is not, "done" is an entry already successful.
void TestQueueDownload::runWalksEveryEntry_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("started");
    QTest::addColumn<int>("historyRows");
    QTest::addColumn<bool>("finished");
    using L = QList<int>;
    QTest::newRow("three served") << QStringList{"ok", "ok", "ok"} << L{0, 1, 2} << 3 << true;
    QTest::newRow("middle done") << QStringList{"ok", "done", "ok"} << L{0, 2} << 2 << true;
    QTest::newRow("all done") << QStringList{"done", "done", "done"} << L{} << 0 << true;
    // A dead URL is not a finished entry, and the queue is not finished with it.
    QTest::newRow("middle gone") << QStringList{"ok", "404", "ok"} << L{0, 1, 2} << 2 << false;
    QTest::newRow("last gone") << QStringList{"ok", "ok", "404"} << L{0, 1, 2} << 2 << false;
}

void TestQueueDownload::runWalksEveryEntry() {
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, started);
    QFETCH(int, historyRows);
    QFETCH(bool, finished);
    QStringList urls;
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = QStringLiteral("/w/%1-%2.bin").arg(entries[i]).arg(i);
        TestResource r;
        r.body = TestHttpServer::makeBody(50000 + i, quint32(i));
        r.status = entries[i] == "404" ? 404 : 0;
        m_server.setResource(path, r);
        urls << m_server.url(path);
    }
    const db::Record queue = storeQueue(urls);
    const QList<db::Record> list = vo::QueueRecord::entries(queue);
    for (int i = 0; i < entries.size(); ++i)
        vo::QueueEntry::setSuccess(list[i], entries[i] == "done");
    QSignalSpy failed(&QueueDownload::instance(), &QueueDownload::entryFailed);
    run(queue);
    QCOMPARE(m_started, started);
    QCOMPARE(m_written, (QList<int>{0, 1, 2})); // once per entry, whatever became of it
    QCOMPARE(history()->count(), historyRows);
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(vo::QueueEntry::success(list[i]), entries[i] != "404");
    QCOMPARE(failed.count(), int(entries.count("404")));
    QVERIFY(!QueueDownload::instance().progress());
    // What the table holds, read back from the list the manager keeps.
    const db::Record stored = vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    QCOMPARE(stored.value(vo::QueueRecord::QUEUE_SUCCESS).toBool(), finished);
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i] == "ok")
            QCOMPARE(readFile(m_store->filePath(QStringLiteral("docs/ok-%1.bin").arg(i))),
                     TestHttpServer::makeBody(50000 + i, quint32(i)));
    }
}

// Only a record of this queue whose download is this entry's URL is resumed; the record holds
// the decoded URL, the entry the URL as typed with its escapes.
void TestQueueDownload::savedEntryOfThisQueueIsResumed() {
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 400000;
    m_server.setResource("/r/a%20file.bin", slow);
    const QString typed = m_server.url("/r/a%20file.bin");
    const db::Record queue = storeQueue({typed});
    const QString queueId = queue.value(vo::QueueRecord::ID).toString();
    // A download of the same URL saved for another queue, and one saved for this queue.
    for (const QString& id : {QStringLiteral("99"), queueId}) {
        DownloadSession s;
        QSignalSpy done(&s, &DownloadSession::finished);
        s.startNew(typed, 4, id);
        QSignalSpy moved(&s, &DownloadSession::progressed);
        QTRY_VERIFY_WITH_TIMEOUT(moved.count() > 2, 20000);
        QVERIFY(s.saveForLater());
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 20000);
    }
    QCOMPARE(progress()->count(), 2);
    const qint64 before = bytesServed("/r/a%20file.bin");
    m_server.clearRequests();
    slow.bytesPerSecond = 0;
    m_server.setResource("/r/a%20file.bin", slow);
    run(queue);
    QVERIFY(bytesServed("/r/a%20file.bin") < m_body.size()); // it went on from the saved bytes
    QVERIFY(before > 0);
    QCOMPARE(readFile(m_store->filePath("docs/a file.bin")), m_body);
    QCOMPARE(progress()->count(), 1); // the other queue's record stays
    QVERIFY(db::Record::sameValue(progress()->at(0).value(keys::QUEUE_ID), QStringLiteral("99")));
    QVERIFY(vo::QueueEntry::success(vo::QueueRecord::entries(queue).first()));
}

// "Back" ends the run and keeps the running entry for the queue; the next run of the queue
// goes on from those bytes.
void TestQueueDownload::stoppedRunIsResumedByTheNextRun() {
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 300000;
    m_server.setResource("/s/one.bin", slow);
    const db::Record queue = storeQueue({m_server.url("/s/one.bin")});
    QSignalSpy ended(&QueueDownload::instance(), &QueueDownload::runEnded);
    QSignalSpy moved(&QueueDownload::instance(), &QueueDownload::chunkProgress);
    start(queue);
    QTRY_VERIFY_WITH_TIMEOUT(moved.count() > 2, 20000);
    QueueDownload::instance().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    QVERIFY(!QueueDownload::instance().progress());
    QCOMPARE(progress()->count(), 1);
    QVERIFY(db::Record::sameValue(progress()->at(0).value(keys::QUEUE_ID),
                                  queue.value(vo::QueueRecord::ID)));
    QCOMPARE(history()->count(), 0);
    m_server.clearRequests();
    slow.bytesPerSecond = 0;
    m_server.setResource("/s/one.bin", slow);
    run(queue);
    QVERIFY(bytesServed("/s/one.bin") < m_body.size());
    QCOMPARE(readFile(m_store->filePath("docs/one.bin")), m_body);
    QCOMPARE(progress()->count(), 0);
    QCOMPARE(history()->count(), 1);
    QVERIFY(vo::orvaneVo::instance()
                .dbdownloadqueuedata()
                ->at(0)
                .value(vo::QueueRecord::QUEUE_SUCCESS)
                .toBool());
}

// A queue record that cannot be written stops the run at that entry: nothing after it runs.
void TestQueueDownload::aQueueWhoseRecordCannotBeWrittenStops() {
    TestResource r;
    r.body = m_body;
    m_server.setResource("/x/a.bin", r);
    m_server.setResource("/x/b.bin", r);
    const db::Record queue = storeQueue({m_server.url("/x/a.bin"), m_server.url("/x/b.bin")});
    QueueDownload::instance().setScreen(
        {{}, [](int) { throw VarnError(QStringLiteral("the disk is gone")); }});
    QSignalSpy completed(&QueueDownload::instance(), &QueueDownload::entryCompleted);
    start(queue);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
    QTest::qWait(300);
    QCOMPARE(completed.count(), 1);
    QVERIFY(m_server.requests("/x/b.bin").isEmpty());
    QVERIFY(QueueDownload::instance().progress()); // stays at that entry
}

// Back, or the app closing, ends the run even when the queue record cannot be written then:
// otherwise the run stays in progress with nothing running, every new run is refused and the
// app's exit is held.
void TestQueueDownload::aStoppedRunEndsThoughItsRecordCannotBeWritten_data() {
    QTest::addColumn<bool>("closing");
    QTest::newRow("Back") << false;
    QTest::newRow("the app closing") << true;
}

void TestQueueDownload::aStoppedRunEndsThoughItsRecordCannotBeWritten() {
    QFETCH(bool, closing);
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 300000;
    m_server.setResource("/y/a.bin", slow);
    const db::Record queue = storeQueue({m_server.url("/y/a.bin")});
    QueueDownload& p = QueueDownload::instance();
    p.setScreen({{}, [](int) { throw VarnError(QStringLiteral("the disk is gone")); }});
    QSignalSpy ended(&p, &QueueDownload::runEnded);
    QSignalSpy moved(&p, &QueueDownload::chunkProgress);
    start(queue);
    QTRY_VERIFY_WITH_TIMEOUT(moved.count() > 2, 20000);
    if (closing)
        QVERIFY(p.saveForLatter());
    else
        p.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    QVERIFY(!p.progress());
    QCOMPARE(progress()->count(), 1); // the entry is saved all the same
}

// "Back" while the running entry's file is being assembled: the entry finishes, and its
// completion belongs to that entry of that queue, though the cursor and the entry list were
// reset. The queue is finished by it when it was the last one left.
void TestQueueDownload::anEntryAssembledAfterBackIsMarkedAtItsPosition() {
    TestResource small; // one part: its last bytes and its end arrive together
    small.body = TestHttpServer::makeBody(1000, 3);
    m_server.setResource("/z/b.bin", small);
    const db::Record queue = storeQueue({m_server.url("/z/a.bin"), m_server.url("/z/b.bin")});
    vo::QueueEntry::setSuccess(vo::QueueRecord::entries(queue).first(), true);
    QueueDownload& p = QueueDownload::instance();
    QSignalSpy ended(&p, &QueueDownload::runEnded);
    QSignalSpy completed(&p, &QueueDownload::entryCompleted);
    bool pressed = false;
    connect(&p, &QueueDownload::chunkProgress, this, [&](qint64 loaded, qint64 total) {
        if (pressed || loaded < total)
            return;
        pressed = true;
        // As processQueue's "back", once the file is being assembled.
        QMetaObject::invokeMethod(
            this,
            [&p] {
                p.stop();
                p.reset();
            },
            Qt::QueuedConnection);
    });
    start(queue);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    QVERIFY(pressed);
    QCOMPARE(history()->count(), 1);
    QCOMPARE(progress()->count(), 0); // not saved: it was assembled, not stopped
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.first().at(0).toInt(), 1);
    QCOMPARE(m_written.last(), 1);
    const db::Record stored = vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    QCOMPARE(vo::QueueRecord::successCount(stored), 2);
    QVERIFY(stored.value(vo::QueueRecord::QUEUE_SUCCESS).toBool());
}

void TestQueueDownload::entriesDoneElsewhereMeanwhileAreSkipped_data() {
    QTest::addColumn<QList<bool>>("doneThere");
    QTest::addColumn<bool>("reprocess");
    QTest::addColumn<QList<int>>("started");
    using B = QList<bool>;
    using L = QList<int>;
    QTest::newRow("two of three") << B{true, false, true} << false << L{1};
    QTest::newRow("all, the queue finished") << B{true, true, true} << false << L{};
    QTest::newRow("a re-process downloads all again") << B{true, true, true} << true << L{0, 1, 2};
}

// The front end read the queue before another process ran it (varn-cli, another app): once the
// run holds the queue, the record as that process left it decides what is done.
void TestQueueDownload::entriesDoneElsewhereMeanwhileAreSkipped() {
    QFETCH(QList<bool>, doneThere);
    QFETCH(bool, reprocess);
    QFETCH(QList<int>, started);
    QStringList urls;
    for (int i = 0; i < doneThere.size(); ++i) {
        TestResource r;
        r.body = TestHttpServer::makeBody(20000, quint32(i));
        m_server.setResource(QStringLiteral("/e/%1.bin").arg(i), r);
        urls << m_server.url(QStringLiteral("/e/%1.bin").arg(i));
    }
    const db::Record queue = storeQueue(urls); // this process's copy: nothing done
    db::Record theirs = vo::QueueRecord::make(QStringLiteral("q"), urls);
    theirs.set(vo::QueueRecord::ID, queue.value(vo::QueueRecord::ID));
    for (int i = 0; i < doneThere.size(); ++i)
        vo::QueueEntry::setSuccess(vo::QueueRecord::entries(theirs)[i], doneThere[i]);
    if (!doneThere.contains(false))
        vo::QueueRecord::markFinished(theirs);
    VARNDBManager::instance().updateQueue(theirs);

    QueueDownload& p = QueueDownload::instance();
    QSignalSpy ended(&p, &QueueDownload::runEnded);
    p.reset();
    p.setQueueId(queue.value(vo::QueueRecord::ID).toString());
    p.setReprocess(reprocess);
    for (const db::Record& entry : vo::QueueRecord::entries(queue))
        p.setData(entry);
    p.init();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    QCOMPARE(m_started, started);
    for (int i = 0; i < urls.size(); ++i)
        QCOMPARE(m_server.requests(QStringLiteral("/e/%1.bin").arg(i)).isEmpty(),
                 !started.contains(i));
    QCOMPARE(history()->count(), started.size());
    const db::Record stored = vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    QCOMPARE(vo::QueueRecord::successCount(stored), qint64(urls.size()));
    QVERIFY(stored.value(vo::QueueRecord::QUEUE_SUCCESS).toBool());
}

// varn-cli removed the queue while the app runs it: the entry under way finishes, nothing more
// of the queue is fetched, the queue is not stored again, and the run ends (it stayed in
// progress for good, refusing every later run).
void TestQueueDownload::aQueueRemovedElsewhereStopsTheRun() {
    QStringList urls;
    for (int i = 0; i < 3; ++i) {
        TestResource r;
        r.body = TestHttpServer::makeBody(60000, quint32(i));
        r.bytesPerSecond = i == 0 ? 60000 : 0;
        m_server.setResource(QStringLiteral("/r/%1.bin").arg(i), r);
        urls << m_server.url(QStringLiteral("/r/%1.bin").arg(i));
    }
    const db::Record queue = storeQueue(urls);
    QueueDownload& p = QueueDownload::instance();
    QSignalSpy ended(&p, &QueueDownload::runEnded);
    QSignalSpy notices(&p, &QueueDownload::entryNotice);
    start(queue);
    QTRY_VERIFY_WITH_TIMEOUT(!m_started.isEmpty(), 10000);
    {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownloadQue"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    QVERIFY(!p.progress());
    QCOMPARE(m_started, QList<int>{0});
    QVERIFY(m_server.requests("/r/1.bin").isEmpty());
    QVERIFY(m_server.requests("/r/2.bin").isEmpty());
    QCOMPARE(vo::orvaneVo::instance().dbdownloadqueuedata()->count(), 0);
    QVERIFY(!notices.isEmpty());
    QVERIFY(notices.last().at(1).toString().contains("removed"));
}

QTEST_GUILESS_MAIN(TestQueueDownload)

// A run's writes must not grow with the queue: after an entry between the first and the last,
// the record in the file is not written again (its stored text stays as it was), yet a reader
// of the file (readRow, as another process or the next run reads it) finds the entry done, and
// an entry that failed is not. The last entry writes the record whole, marks and all.
void TestQueueDownload::entriesBetweenTheFirstAndTheLastLeaveTheRecordAsItWas() {
    const db::Record queue = storeQueue(
        {m_server.url("/a"), m_server.url("/b"), m_server.url("/c"), m_server.url("/d")});
    const QVariant id = queue.value(vo::QueueRecord::ID);
    RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
    const QString select =
        QStringLiteral("SELECT queue_url FROM varndownloadQue WHERE id = %1").arg(id.toString());
    QueueStatus::update(0);
    const QVariant stored = other.scalar(select);
    const QList<db::Record> entries = vo::QueueRecord::entries(queue);
    vo::QueueEntry::setSuccess(entries.at(1), true);
    QVERIFY(!QueueStatus::update(1));
    QVERIFY(!QueueStatus::update(2)); // failed: not done
    QCOMPARE(other.scalar(select), stored);
    const auto read =
        db::dataBaseManager::instance().readRow(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX, id);
    QVERIFY(read);
    QList<bool> done;
    for (const db::Record& entry : vo::QueueRecord::entries(*read))
        done << vo::QueueEntry::success(entry);
    QCOMPARE(done, (QList<bool>{false, true, false, false}));
    QVERIFY(!QueueStatus::update(3));
    QVERIFY(other.scalar(select) != stored);
    QCOMPARE(other.scalar("SELECT count(*) FROM varnQueueMarks"), QVariant(0));
}

#include "test_queue_download.moc"
