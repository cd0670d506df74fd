// A queue as a person makes and runs it in the app: three URLs typed into the queue editor,
// saved, picked from the queue list and processed; every bar fills, every file enters the
// history and the queue is marked finished; then it is processed again and removed.
#include "gui/support/GuiTestMain.h"
#include "session/QueueDownload.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDeadlineTimer>
#include <QQuickItem>

using varn::test::GuiHarness;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using Texts = varn::vo::orvaneVARNConstants;

// Drives the real screens through GuiHarness and checks the outcome in three places: the shared
// models behind orvaneVo, the QueueDownload singleton and the files on disk. initTestCase() fills
// m_server and m_bodies and opens the store, which the test slot then relies on. That slot chains
// makeQueue() and two calls of processSelected(), and each step starts from the screen the
// previous one left open, so the order of clicks matters.
class test_queue_run : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aQueueIsMadeProcessedReprocessedAndRemoved();

private:
    void makeQueue(GuiHarness& gui);
    void processSelected(GuiHarness& gui, const QString& caption);
    // Every row's bar is as wide as its track.
    static bool barsFull(GuiHarness& gui, int rows);
    static varn::db::TableListModel* queues() {
        return varn::vo::orvaneVo::instance().dbdownloadqueuedata();
    }
    static int historyRows() { return varn::vo::orvaneVo::instance().dbdata()->count(); }

    TestHttpServer m_server;
    // The served bodies in file order: m_bodies[i] is the expected content of file-i.bin.
    QList<QByteArray> m_bodies;
};

void test_queue_run::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    // Sizes run 300000, 301000, 302000 and the second argument 40, 41, 42, so a file saved under a
    // neighbour's name fails the comparison. At 1500000 bytes a second each takes about 0.2 s.
    for (int i = 0; i < 3; ++i) {
        TestResource r;
        r.body = TestHttpServer::makeBody(300000 + i * 1000, quint32(40 + i));
        r.bytesPerSecond = 1500000; // long enough to see the bars move
        m_server.setResource(QStringLiteral("/q/file-%1.bin").arg(i), r);
        m_bodies << r.body;
    }
}

void test_queue_run::cleanupTestCase() {
    // The downloader is released while the store is still open.
    varn::QueueDownload::release();
    varn::ui::closeStore();
}

// Returns false for a row or bar that is not there yet, so callers can poll it with QTRY_VERIFY.
bool test_queue_run::barsFull(GuiHarness& gui, int rows) {
    for (int i = 0; i < rows; ++i) {
        QQuickItem* row = gui.find(QStringLiteral("progressBarRow%1").arg(i));
        if (!row)
            return false;
        const auto* track = row->findChild<QQuickItem*>(QStringLiteral("track"));
        const auto* bar = row->findChild<QQuickItem*>(QStringLiteral("bar"));
        // Without the width check, an item not yet laid out would pass as full, since 0 is not
        // less than 0.
        if (!track || !bar || track->width() <= 0 || bar->width() < track->width())
            return false;
    }
    return true;
}

void test_queue_run::makeQueue(GuiHarness& gui) {
    QVERIFY(gui.click(QStringLiteral("addDownloadQueue")));
    QVERIFY(gui.settle());
    QVERIFY(gui.type(QStringLiteral("queueName"), QStringLiteral("evening")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(gui.type(QStringLiteral("urlText"),
                         m_server.url(QStringLiteral("/q/file-%1.bin").arg(i))));
        QVERIFY(gui.click(QStringLiteral("addInQueue")));
    }
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("addQueue-three")));
    // The count before saving is also the new queue's index, because it is appended: with 2
    // stored, it lands at 2 and the count becomes 3.
    const int before = queues()->count();
    QVERIFY(gui.click(QStringLiteral("saveQueue")));
    QCOMPARE(queues()->count(), before + 1);
    QCOMPARE(varn::vo::QueueRecord::count(queues()->at(before)), 3);
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.settle());
}

// Has to start on the download form, where the viewDownloadQueue button is; ends on the progress
// screen.
void test_queue_run::processSelected(GuiHarness& gui, const QString& caption) {
    QVERIFY(gui.click(QStringLiteral("viewDownloadQueue")));
    QVERIFY(gui.settle());
    QQuickItem* process = gui.find(QStringLiteral("processQueueBtn"));
    QVERIFY(process);
    // The caption tells a new queue from a finished one, so it is checked before the click starts
    // the run.
    QCOMPARE(process->property("text").toString(), caption);
    QVERIFY(gui.saveScreenshots(caption == Texts::PROCESS_QUEUE_BTN_LABEL
                                    ? QStringLiteral("viewQueue-new")
                                    : QStringLiteral("viewQueue-finished")));
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));
}

void test_queue_run::aQueueIsMadeProcessedReprocessedAndRemoved() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.openDownloadView());
    makeQueue(gui);
    const int history = historyRows();
    // Stays valid through both runs, as no queue is added or removed until the end.
    const int queue = queues()->count() - 1;

    processSelected(gui, Texts::PROCESS_QUEUE_BTN_LABEL);
    // Waiting for the first entry keeps the progress() check below from passing before the run is
    // under way.
    QTRY_VERIFY_WITH_TIMEOUT(varn::QueueDownload::instance().currentCount() >= 1, 20000);
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-running")));
    QTRY_VERIFY_WITH_TIMEOUT(!varn::QueueDownload::instance().progress(), 30000);
    QTRY_VERIFY(barsFull(gui, 3));
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue")));
    QCOMPARE(historyRows(), history + 3);
    QVERIFY(queues()->at(queue).value(varn::vo::QueueRecord::QUEUE_SUCCESS).toBool());
    const QString docs = qEnvironmentVariable("VARN_DOCUMENTS_DIR");
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readFile(docs + QStringLiteral("/file-%1.bin").arg(i)), m_bodies[i]);

    // Two steps back are needed: progress screen to list, then list to form, where
    // processSelected() begins.
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.settle());
    QVERIFY(gui.click(QStringLiteral("back"))); // the list's Back: to the download form
    QVERIFY(gui.settle());
    processSelected(gui, Texts::REPROCESS_QUEUE_BTN_LABEL);
    QTRY_VERIFY_WITH_TIMEOUT(!varn::QueueDownload::instance().progress(), 30000);
    QTRY_VERIFY(barsFull(gui, 3));
    QCOMPARE(historyRows(), history + 6); // every entry downloaded again
    QVERIFY(queues()->at(queue).value(varn::vo::QueueRecord::QUEUE_SUCCESS).toBool());

    // One step back is enough here, since removeQueue is on the list itself.
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.settle());
    const int stored = queues()->count();
    QVERIFY(gui.click(QStringLiteral("removeQueue")));
    QTRY_VERIFY(gui.find(QStringLiteral("confirmRemoval")));
    QVERIFY(gui.click(QStringLiteral("confirmRemoval")));
    QCOMPARE(queues()->count(), stored - 1);
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-removed")));
}

VARN_GUI_TEST_MAIN(test_queue_run)
#include "test_queue_run.moc"
