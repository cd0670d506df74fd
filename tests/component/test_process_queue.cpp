// The queue progress screen's controller and its row renderer without QML: how a row follows
// the processor for its own entry only, how wide its bar is, and what the buttons do.
#include "component/downloader/progressBar/progressBar.h"
#include "component/downloader/webdownload/QueueRunState.h"
#include "component/downloader/webdownload/processQueue.h"
#include "session/QueueDownload.h"
#include "support/TestStore.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace varn;

class TestProcessQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void barWidthFollowsProgress_data();
    void barWidthFollowsProgress();
    void onlyTheStartedRowFollows();
    void aDoneEntryShowsFullAndNeverFollows();
    void pauseAndResumeToggleOnce();
    void theNextEntryStartsUnpausedOnTheScreenToo();
    void lastPositionFinishesOnlyAWholeQueue();
    void pauseIsOffForARarFirstEntry();
    void aRowShowsPercentSpeedAndTimeLeft_data();
    void aRowShowsPercentSpeedAndTimeLeft();

private:
    // A stored queue of `n` entries (none reachable: no run gets far), being processed; the
    // first entry's file is `firstFile`.
    void prepareQueue(int n, const QList<bool>& done = {},
                      const QString& firstFile = QStringLiteral("none-0.bin"));
    // A row of the screen, not yet built (startDownload not called).
    std::unique_ptr<progressBar> row(int index, qreal track = 200);

    std::unique_ptr<varn::test::TestStore> m_store;
};

void TestProcessQueue::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
}

void TestProcessQueue::init() {
    m_store = std::make_unique<varn::test::TestStore>();
}

void TestProcessQueue::cleanup() {
    QueueDownload::release();
    QueueRunState::release();
    m_store.reset();
}

void TestProcessQueue::prepareQueue(int n, const QList<bool>& done, const QString& firstFile) {
    QStringList urls;
    for (int i = 0; i < n; ++i)
        urls << (i == 0 ? QStringLiteral("http://127.0.0.1:9/") + firstFile
                        : QStringLiteral("http://127.0.0.1:9/none-%1.bin").arg(i));
    VARNDBManager::instance().addQueue(vo::QueueRecord::make(QStringLiteral("q"), urls));
    const db::Record stored = vo::orvaneVo::instance().dbdownloadqueuedata()->at(0);
    const QList<db::Record> entries = vo::QueueRecord::entries(stored);
    for (int i = 0; i < done.size(); ++i)
        vo::QueueEntry::setSuccess(entries[i], done[i]);
    vo::orvaneVo::instance().setExecutingQueueElement(vo::QueueRecord::processingCopy(stored));
    processQueue::initData();
}

std::unique_ptr<progressBar> TestProcessQueue::row(int index, qreal track) {
    auto r = std::make_unique<progressBar>();
    r->setRowIndex(index);
    r->setTrackWidth(track);
    return r;
}

void TestProcessQueue::barWidthFollowsProgress_data() {
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qreal>("width");
    QTest::newRow("a third, rounded up") << qint64(1) << qint64(3) << qreal(67);
    QTest::newRow("half") << qint64(50) << qint64(100) << qreal(100);
    QTest::newRow("all") << qint64(100) << qint64(100) << qreal(200);
    QTest::newRow("size unknown") << qint64(5000) << qint64(0) << qreal(10);
}

void TestProcessQueue::barWidthFollowsProgress() {
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(qreal, width);
    prepareQueue(1);
    auto r = row(0);
    r->startDownload();
    emit QueueDownload::instance().downloadStarted(0);
    emit QueueDownload::instance().chunkProgress(loaded, total, 0, -1);
    QCOMPARE(r->barWidth(), width);
}

// Progress reaches the row of the entry that started, and that row only until its end.
void TestProcessQueue::onlyTheStartedRowFollows() {
    prepareQueue(2);
    auto first = row(0);
    auto second = row(1);
    first->startDownload();
    second->startDownload();
    QueueDownload& p = QueueDownload::instance();
    emit p.downloadStarted(0);
    emit p.chunkProgress(100, 200, 0, -1);
    QCOMPARE(first->barWidth(), 100.0);
    QCOMPARE(second->barWidth(), 0.0);
    emit p.entryCompleted(0, QString());
    QCOMPARE(first->barWidth(), 200.0);
    QVERIFY(vo::QueueEntry::success(processQueue::entryAt(0)));
    emit p.downloadStarted(1);
    emit p.chunkProgress(10, 200, 0, -1);
    QCOMPARE(first->barWidth(), 200.0); // no longer following
    QCOMPARE(second->barWidth(), 10.0);
    emit p.entryFailed(1, QStringLiteral("HTTP 404"), false);
    QVERIFY(second->failed());
    QVERIFY(second->statusText().contains(QStringLiteral("HTTP 404")));
    QVERIFY(!vo::QueueEntry::success(processQueue::entryAt(1)));
}

void TestProcessQueue::aDoneEntryShowsFullAndNeverFollows() {
    prepareQueue(2, {true, false});
    auto r = row(0);
    QSignalSpy started(&QueueDownload::instance(), &QueueDownload::downloadStarted);
    r->startDownload();
    QCOMPARE(r->barWidth(), 200.0);
    emit QueueDownload::instance().downloadStarted(0);
    emit QueueDownload::instance().chunkProgress(1, 200, 0, -1);
    QCOMPARE(r->barWidth(), 200.0);
}

void TestProcessQueue::pauseAndResumeToggleOnce() {
    prepareQueue(1);
    processQueue screen;
    screen.completeCreation();
    QSignalSpy paused(&screen, &processQueue::isPausedChanged);
    screen.buttonClickHandlers(QStringLiteral("resumeQueue")); // not paused: nothing
    QCOMPARE(paused.count(), 0);
    screen.buttonClickHandlers(QStringLiteral("pauseQueue"));
    screen.buttonClickHandlers(QStringLiteral("pauseQueue"));
    QCOMPARE(paused.count(), 1);
    QVERIFY(screen.isPaused());
    screen.buttonClickHandlers(QStringLiteral("resumeQueue"));
    QVERIFY(!screen.isPaused());
    QCOMPARE(paused.count(), 2);
}

// A paused entry can still end (its probe answers 404, or its file was being assembled): the
// next entry runs, and the screen must not go on saying "Paused" with Pause disabled.
void TestProcessQueue::theNextEntryStartsUnpausedOnTheScreenToo() {
    prepareQueue(2);
    processQueue screen;
    screen.completeCreation();
    screen.buttonClickHandlers(QStringLiteral("pauseQueue"));
    QVERIFY(screen.isPaused());
    emit QueueDownload::instance().downloadStarted(1);
    QCOMPARE(screen.isPaused(), QueueDownload::instance().isPaused());
    QVERIFY(!screen.isPaused());
}

// Every entry's step writes the record; the last position finishes it only when every entry
// is done (one that failed leaves the queue to be processed again).
void TestProcessQueue::lastPositionFinishesOnlyAWholeQueue() {
    prepareQueue(3, {true, false, true});
    processQueue screen;
    screen.completeCreation();
    processQueue::updateStatus(2);
    QCOMPARE(processQueue::statusCount(), 3);
    QVERIFY(!screen.isDownloaded());
    const auto stored = [] { return vo::orvaneVo::instance().dbdownloadqueuedata()->at(0); };
    QVERIFY(!stored().value(vo::QueueRecord::QUEUE_SUCCESS).toBool());
    vo::QueueEntry::setSuccess(processQueue::entryAt(1), true);
    processQueue::updateStatus(1);
    QVERIFY(!screen.isDownloaded()); // not the last position
    processQueue::updateStatus(2);
    QVERIFY(screen.isDownloaded());
    QVERIFY(stored().value(vo::QueueRecord::QUEUE_SUCCESS).toBool());
    // Written whole: the entries' flags are in the table's copy too.
    QCOMPARE(vo::QueueRecord::successCount(stored()), 3);
}

// The first entry starts while the screen is still being built (its rows come first): a .rar,
// which cannot be saved, must still leave Pause off once the screen is there.
void TestProcessQueue::pauseIsOffForARarFirstEntry() {
    prepareQueue(2, {}, QStringLiteral("archive.rar"));
    auto first = row(0);
    auto second = row(1);
    first->startDownload();
    second->startDownload();
    QVERIFY(QueueDownload::instance().progress());
    processQueue screen;
    screen.completeCreation();
    QVERIFY(!screen.pauseEnabled());
}

void TestProcessQueue::aRowShowsPercentSpeedAndTimeLeft_data() {
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<QString>("shows");
    QTest::newRow("flowing") << qint64(50) << qint64(200) << 1536.0 << qint64(71)
                             << "25 % · 1.5 KiB/s · 1:11 left";
    QTest::newRow("time unknown") << qint64(50) << qint64(200) << 1536.0 << qint64(-1)
                                  << "25 % · 1.5 KiB/s";
    QTest::newRow("size unknown") << qint64(3072) << qint64(0) << 100.0 << qint64(-1)
                                  << "3.0 KiB · 100 B/s";
    QTest::newRow("no speed yet") << qint64(0) << qint64(200) << 0.0 << qint64(-1) << "0 %";
}

// What the row says below its bar as reports come; once done it says 100 %.
void TestProcessQueue::aRowShowsPercentSpeedAndTimeLeft() {
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(qint64, left);
    QFETCH(QString, shows);
    prepareQueue(1);
    auto r = row(0);
    r->startDownload();
    QueueDownload& p = QueueDownload::instance();
    emit p.downloadStarted(0);
    QCOMPARE(r->detailText(), QString());
    emit p.chunkProgress(loaded, total, rate, left);
    QCOMPARE(r->detailText(), shows);
    emit p.entryCompleted(0, QString());
    QCOMPARE(r->detailText(), QStringLiteral("100 %"));
}

QTEST_MAIN(TestProcessQueue)
#include "test_process_queue.moc"
