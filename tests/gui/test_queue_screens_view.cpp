// The queue screens as a person meets them: from the download form to "+ a Queue", a name and two
// URLs typed and saved, then "Existing Queue" lists the queue and removes it; a text that is not
// a URL is refused on screen.
#include "gui/support/GuiTestMain.h"
#include "session/QueueDownload.h"
#include "support/TestHttpServer.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>

using varn::test::GuiHarness;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using Texts = varn::vo::orvaneVARNConstants;

class test_queue_screens_view : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aQueueIsMadeListedAndRemoved();
    void aTextThatIsNotAUrlIsRefusedOnScreen();
    void theWheelPicksAFinishedQueue();
    void aProcessedQueueComesBackFinished();
    void theRunningQueueIsTheOneTheScreensShow();
    void failedEntriesAreMarkedAndOneCanBeRemoved();
    void pauseIsOffForARarFirstEntry();
    void aLongUrlShowsItsFileWhole();

private:
    // Presses the named control through the accessibility press action, as a screen reader
    // does; false when it has no such action or is not named `name`.
    static bool press(const GuiHarness& gui, const QString& objectName, const QString& name) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(gui.find(objectName));
        if (!item || !item->actionInterface() || item->text(QAccessible::Name) != name)
            return false;
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    static QString textOf(const GuiHarness& gui, const QString& objectName) {
        QQuickItem* item = gui.find(objectName);
        return item ? item->property("text").toString() : QString();
    }
    static int count(const QString& objectName, const GuiHarness& gui) {
        QQuickItem* item = gui.find(objectName);
        return item ? item->property("count").toInt() : -1;
    }
    static varn::db::TableListModel* queues() {
        return varn::vo::orvaneVo::instance().dbdownloadqueuedata();
    }
    // The queue list with the stored queue at `index` chosen; its controller, or nullptr.
    static QObject* openListAt(GuiHarness& gui, int index) {
        if (!gui.click(QStringLiteral("downloadBtn")) ||
            !gui.click(QStringLiteral("viewDownloadQueue")))
            return nullptr;
        QQuickItem* screen = gui.find(QStringLiteral("viewQueue"));
        QObject* list = screen ? screen->property("controller").value<QObject*>() : nullptr;
        if (list)
            list->setProperty("currentIndex", index);
        return list && gui.settle() ? list : nullptr;
    }
    // No item above it is still fading in.
    static bool fullyShown(const QQuickItem* item) {
        for (; item; item = item->parentItem()) {
            if (item->opacity() < 1.0)
                return false;
        }
        return true;
    }
    // The success flag that the grid's row shows.
    static bool rowSuccess(const GuiHarness& gui, int row) {
        const auto* model =
            gui.find(QStringLiteral("dataGrid"))->property("model").value<QAbstractItemModel*>();
        return model->data(model->index(row, 0), model->roleNames().key("success")).toBool();
    }
    void serve(const QString& path, qint64 rate) {
        TestResource r;
        r.body = TestHttpServer::makeBody(200000, 9);
        r.bytesPerSecond = rate;
        m_server.setResource(path, r);
    }

    TestHttpServer m_server;
};

void test_queue_screens_view::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
}

void test_queue_screens_view::cleanupTestCase() {
    varn::ui::closeStore();
}

void test_queue_screens_view::aQueueIsMadeListedAndRemoved() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    QVERIFY(gui.click(QStringLiteral("addDownloadQueue")));
    QVERIFY(gui.find(QStringLiteral("addQueue")));
    QVERIFY(!gui.find(QStringLiteral("saveQueue"))->isEnabled()); // nothing to save yet
    QVERIFY(gui.find(QStringLiteral("dataGridEmpty")));           // and the grid says so

    QVERIFY(gui.type(QStringLiteral("queueName"), QStringLiteral("Holiday photos")));
    QVERIFY(gui.type(QStringLiteral("urlText"), QStringLiteral("http://example.com/a.zip")));
    // A screen reader hears what "+" does, and can press it.
    QVERIFY(press(gui, QStringLiteral("addInQueue"), Texts::ADD_INQUEUE_ACCESSIBLE_NAME));
    QVERIFY(gui.settle());
    QVERIFY(gui.type(QStringLiteral("urlText"),
                     QStringLiteral("http://example.com/photos/2026/b%20c.jpg")));
    QTest::keyClick(gui.window(), Qt::Key_Return); // Enter adds the URL too
    QVERIFY(gui.settle());
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 2);
    QVERIFY(!gui.find(QStringLiteral("dataGridEmpty")));
    QCOMPARE(gui.find(QStringLiteral("urlText"))->property("text").toString(), QString());
    QVERIFY(gui.saveScreenshots(QStringLiteral("addQueue")));

    const int before = queues()->count();
    QVERIFY(gui.click(QStringLiteral("saveQueue")));
    QCOMPARE(queues()->count(), before + 1);
    QCOMPARE(varn::vo::QueueRecord::count(queues()->at(before)), 2);
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 0); // the editor starts over
    QCOMPARE(gui.find(QStringLiteral("queueName"))->property("text").toString(), QString());

    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.click(QStringLiteral("viewDownloadQueue")));
    QQuickItem* wheel = gui.find(QStringLiteral("dwnList"));
    QVERIFY(wheel);
    QCOMPARE(wheel->property("count").toInt(), before + 1);
    QCOMPARE(wheel->property("currentIndex").toInt(), 0);
    QVERIFY(!gui.find(QStringLiteral("noQueues")));
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 2);
    QCOMPARE(gui.find(QStringLiteral("queueCount"))->property("text").toString(), QString("2"));
    QCOMPARE(gui.find(QStringLiteral("processQueueBtn"))->property("text").toString(),
             Texts::PROCESS_QUEUE_BTN_LABEL);
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue")));

    // Removal asks first; Cancel (pressed as a screen reader does) changes nothing.
    QVERIFY(gui.click(QStringLiteral("removeQueue")));
    QTRY_VERIFY(gui.find(QStringLiteral("cancelRemoval")));
    QCOMPARE(gui.find(QStringLiteral("queueConfirmText"))->property("text").toString(),
             Texts::REMOVE_QUEUE_CONFIRM_MSG.arg("Holiday photos").arg(2));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-confirmRemove")));
    QVERIFY(press(gui, QStringLiteral("cancelRemoval"), Texts::CONFIRM_CANCEL_BTN_LABEL));
    QTRY_VERIFY(!gui.find(QStringLiteral("cancelRemoval")));
    QCOMPARE(queues()->count(), before + 1);
    QVERIFY(gui.click(QStringLiteral("removeQueue")));
    QTRY_VERIFY(gui.find(QStringLiteral("confirmRemoval")));
    QVERIFY(press(gui, QStringLiteral("confirmRemoval"), Texts::CONFIRM_REMOVE_BTN_LABEL));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmRemoval")));
    QCOMPARE(queues()->count(), before);
    QTRY_COMPARE(wheel->property("count").toInt(), before);
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 0);
    QVERIFY(!gui.find(QStringLiteral("removeQueue"))->isEnabled());
    QVERIFY(!gui.find(QStringLiteral("processQueueBtn"))->isEnabled());
    // The empty wheel says why there is nothing to process.
    QVERIFY(gui.find(QStringLiteral("noQueues")));
    QCOMPARE(gui.find(QStringLiteral("noQueues"))->property("text").toString(),
             Texts::QUEUE_LIST_EMPTY_MSG);
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-empty")));
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.find(QStringLiteral("startButton")));
}

// Several stored queues, one of them finished and one with a 100-character name: turning the
// wheel to the finished one shows its entries done and offers to process it again; a screen
// reader picks a queue by pressing its name.
void test_queue_screens_view::aTextThatIsNotAUrlIsRefusedOnScreen() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    QVERIFY(gui.click(QStringLiteral("addDownloadQueue")));
    QVERIFY(!gui.find(QStringLiteral("urlError"))); // shown only with something to say
    QVERIFY(gui.type(QStringLiteral("urlText"), QStringLiteral("hello not a url")));
    QVERIFY(gui.click(QStringLiteral("addInQueue")));
    QQuickItem* error = gui.find(QStringLiteral("urlError"));
    QVERIFY(error);
    QVERIFY2(error->property("text").toString().startsWith(Texts::ADD_QUEUE_URL_REFUSED_MSG),
             qPrintable(error->property("text").toString()));
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 0);
    QCOMPARE(gui.find(QStringLiteral("urlText"))->property("text").toString(),
             QStringLiteral("hello not a url")); // left to be mended
    QVERIFY(!gui.find(QStringLiteral("saveQueue"))->isEnabled());
    QVERIFY(gui.saveScreenshots(QStringLiteral("addQueue-refused")));
    QVERIFY(gui.type(QStringLiteral("urlText"), QStringLiteral("https://example.org/a.zip")));
    QVERIFY(!gui.find(QStringLiteral("urlError"))); // mending it clears the message
}

void test_queue_screens_view::theWheelPicksAFinishedQueue() {
    using varn::vo::QueueEntry;
    using varn::vo::QueueRecord;
    const int before = queues()->count();
    const QString longName = QStringLiteral("Podcasts ") + QString(91, QLatin1Char('x'));
    QCOMPARE(longName.size(), 100);
    varn::VARNDBManager::instance().addQueue(
        QueueRecord::make(longName, {QStringLiteral("http://example.com/p1.mp3")}));
    const varn::db::Record done = QueueRecord::make(
        QStringLiteral("temp-Thu Dec 24 18:30:00 GMT+0000 2026"),
        {QStringLiteral("http://example.com/one.iso"), QStringLiteral("http://example.com/two.iso"),
         QStringLiteral("http://example.com/three.iso")});
    for (const varn::db::Record& entry : QueueRecord::entries(done))
        QueueEntry::setSuccess(entry, true);
    varn::db::Record(done).set(QueueRecord::QUEUE_SUCCESS, true);
    varn::VARNDBManager::instance().addQueue(done);

    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    QVERIFY(gui.click(QStringLiteral("viewDownloadQueue")));
    QQuickItem* wheel = gui.find(QStringLiteral("dwnList"));
    QVERIFY(wheel);
    QCOMPARE(wheel->property("count").toInt(), before + 2);
    QCOMPARE(gui.find(QStringLiteral("processQueueBtn"))->property("text").toString(),
             Texts::PROCESS_QUEUE_BTN_LABEL);
    // A flick upwards turns the wheel on by one queue.
    const QPointF centre = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
    const QPoint from = centre.toPoint();
    const QPoint to = from - QPoint(0, int(wheel->height() / 3));
    QTest::mousePress(gui.window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(gui.window(), from + (to - from) * step / 10, 10);
    QTest::mouseRelease(gui.window(), Qt::LeftButton, Qt::NoModifier, to, 10);
    QTRY_COMPARE(wheel->property("currentIndex").toInt(), before + 1);
    QTRY_VERIFY(!wheel->property("moving").toBool()); // the wheel has come to rest
    QVERIFY(gui.settle());
    QTRY_COMPARE(gui.find(QStringLiteral("processQueueBtn"))->property("text").toString(),
                 Texts::REPROCESS_QUEUE_BTN_LABEL);
    QCOMPARE(count(QStringLiteral("dataGrid"), gui), 3);
    QCOMPARE(gui.find(QStringLiteral("queueCount"))->property("text").toString(), QString("3"));
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-finished")));

    QAccessibleInterface* item =
        QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("queueItem%1").arg(before)));
    QVERIFY(item && item->actionInterface());
    QCOMPARE(item->text(QAccessible::Name), longName);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(wheel->property("currentIndex").toInt(), before);
    QTRY_COMPARE(gui.find(QStringLiteral("processQueueBtn"))->property("text").toString(),
                 Texts::PROCESS_QUEUE_BTN_LABEL);
}

// The queue, named with 100 characters, runs on its progress screen; back on the list its entries
// show done and it is offered for processing again.
void test_queue_screens_view::aProcessedQueueComesBackFinished() {
    serve("/gui/q/one.bin", 0);
    serve("/gui/q/two.bin", 0);
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Two files ") + QString(90, QLatin1Char('y')),
        {m_server.url("/gui/q/one.bin"), m_server.url("/gui/q/two.bin")}));
    const int index = queues()->count() - 1;
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* list = openListAt(gui, index);
    QVERIFY(list);
    QCOMPARE(list->property("processCaption").toString(), Texts::PROCESS_QUEUE_BTN_LABEL);
    QVERIFY(!rowSuccess(gui, 0));
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QVERIFY(gui.find(QStringLiteral("processQueueScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(
        queues()->at(index).value(varn::vo::QueueRecord::QUEUE_SUCCESS).toBool(), 20000);
    QTRY_VERIFY(!varn::QueueDownload::instance().progress());
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-longName")));
    QVERIFY(gui.click(QStringLiteral("back")));
    QVERIFY(gui.find(QStringLiteral("viewQueue")));
    QCOMPARE(list->property("currentIndex").toInt(), index); // the same queue is still chosen
    QCOMPARE(list->property("processCaption").toString(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    QVERIFY(rowSuccess(gui, 0));
    QVERIFY(rowSuccess(gui, 1));
}

// A queue runs; its screen is left through Home and the download button shows it again, with
// each row's percentage and speed. All Queues shows the list while it runs: the running queue
// offers Show Progress, another queue is refused naming it, and removing it asks and stops it.
void test_queue_screens_view::theRunningQueueIsTheOneTheScreensShow() {
    serve("/gui/r/slow.bin", 2000); // lasts the whole test
    serve("/gui/r/next.bin", 0);
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Other"), {QStringLiteral("http://example.com/o.bin")}));
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Evening films"),
        {m_server.url("/gui/r/slow.bin"), m_server.url("/gui/r/next.bin")}));
    const int index = queues()->count() - 1;
    varn::QueueDownload& processor = varn::QueueDownload::instance();
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* list = openListAt(gui, index);
    QVERIFY(list);
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(textOf(gui, QStringLiteral("rowDetail0")).contains("/s"), 15000);

    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QVERIFY(gui.settle());
    QVERIFY(processor.progress()); // the run goes on under Home
    QVERIFY(gui.click(QStringLiteral("downloadBtn")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));
    QTRY_VERIFY(textOf(gui, QStringLiteral("rowDetail0")).contains(" %"));
    QVERIFY(gui.click(QStringLiteral("pauseQueue")));
    QTRY_VERIFY(gui.find(QStringLiteral("pausedDisplay")));
    QTRY_VERIFY(textOf(gui, QStringLiteral("rowDetail0")).contains(Texts::QUEUE_PAUSED_LABEL));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-paused")));
    QVERIFY(gui.click(QStringLiteral("resumeQueue")));
    QTRY_VERIFY(textOf(gui, QStringLiteral("rowDetail0")).contains("/s"));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-detail")));

    // Through the form's "Existing Queue" the list shows the running queue's screen too.
    QObject* view =
        gui.find(QStringLiteral("downloaderPage"))->property("controller").value<QObject*>();
    QVERIFY(QMetaObject::invokeMethod(view, "buttonClickHandlers", Q_ARG(QString, "skip")));
    QVERIFY(QMetaObject::invokeMethod(view, "buttonClickHandlers",
                                      Q_ARG(QString, "viewDownloadQueue")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));

    QVERIFY(press(gui, QStringLiteral("showQueues"), Texts::QUEUE_LIST_BTN_LABEL));
    QTRY_VERIFY(gui.find(QStringLiteral("viewQueue")));
    QVERIFY(processor.progress());
    QCOMPARE(textOf(gui, QStringLiteral("processQueueBtn")), Texts::SHOW_PROGRESS_BTN_LABEL);
    list->setProperty("currentIndex", 0);
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_COMPARE(textOf(gui, QStringLiteral("messageTxt")),
                 Texts::QUEUE_RUNNING_NAMED_MSG.arg("Evening films"));
    QTRY_VERIFY(fullyShown(gui.find(QStringLiteral("messageTxt")))); // its fade-in has run
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-refused")));
    QVERIFY(gui.click(QStringLiteral("okButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("messageTxt")));
    list->setProperty("currentIndex", index);
    QVERIFY(gui.settle());
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));
    QVERIFY(press(gui, QStringLiteral("showQueues"), Texts::QUEUE_LIST_BTN_LABEL));
    QTRY_VERIFY(gui.find(QStringLiteral("viewQueue")));

    QVERIFY(gui.click(QStringLiteral("removeQueue")));
    QTRY_COMPARE(textOf(gui, QStringLiteral("queueConfirmText")),
                 Texts::REMOVE_RUNNING_QUEUE_CONFIRM_MSG.arg("Evening films").arg(2));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-confirmRemoveRunning")));
    const int stored = queues()->count();
    QVERIFY(press(gui, QStringLiteral("confirmRemoval"), Texts::CONFIRM_REMOVE_BTN_LABEL));
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
    QCOMPARE(queues()->count(), stored - 1);
    QVERIFY(m_server.requests("/gui/r/next.bin").isEmpty());
    QVERIFY(gui.find(QStringLiteral("viewQueue")));
    // Saved for later, as Back saves it; it would open the next view on the resume prompt.
    varn::db::TableListModel* saved = varn::vo::orvaneVo::instance().dbprogressdata();
    QCOMPARE(saved->count(), 1);
    varn::VARNDBManager::instance().deleteProgressData(saved->at(0));
}

// After a run with a URL that is gone, the list marks that entry failed, with why, apart from
// the one done; a screen reader hears which is which. The failed entry is removed (asked
// first) and the queue is finished.
void test_queue_screens_view::failedEntriesAreMarkedAndOneCanBeRemoved() {
    serve("/gui/f/here.bin", 0);
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("With a dead link"),
        {m_server.url("/gui/f/gone.bin"), m_server.url("/gui/f/here.bin")}));
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Not run"), {QStringLiteral("http://example.com/later.bin")}));
    const int index = queues()->count() - 2;
    GuiHarness gui;
    QVERIFY(gui.load());
    QObject* list = openListAt(gui, index);
    QVERIFY(list);
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY_WITH_TIMEOUT(!varn::QueueDownload::instance().progress(), 20000);
    QTRY_VERIFY(textOf(gui, QStringLiteral("rowStatus0")).startsWith("Failed: "));
    QCOMPARE(textOf(gui, QStringLiteral("rowDetail1")), QStringLiteral("100 %"));
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-failed")));
    QVERIFY(gui.click(QStringLiteral("back")));
    QTRY_VERIFY(gui.find(QStringLiteral("viewQueue")));
    QVERIFY(gui.settle());
    const auto heard = [&gui](int row) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(
            gui.find(QStringLiteral("dataGridRow%1").arg(row)));
        return item ? item->text(QAccessible::Name) : QString();
    };
    QVERIFY2(heard(0).contains(", " + Texts::ENTRY_FAILED_LABEL), qPrintable(heard(0)));
    QVERIFY2(heard(1).endsWith(", " + Texts::ENTRY_DONE_LABEL), qPrintable(heard(1)));
    QVERIFY(textOf(gui, QStringLiteral("dataGridState0")).startsWith(Texts::ENTRY_FAILED_LABEL));
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-failed")));

    QVERIFY(press(gui, QStringLiteral("dataGridRemove0"),
                  Texts::REMOVE_ENTRY_BTN_LABEL + " 1: " + m_server.url("/gui/f/gone.bin")));
    QTRY_VERIFY(gui.find(QStringLiteral("confirmRemoval")));
    QCOMPARE(textOf(gui, QStringLiteral("queueConfirmTitle")), Texts::REMOVE_ENTRY_CONFIRM_TITLE);
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-confirmRemoveUrl")));
    QVERIFY(gui.click(QStringLiteral("confirmRemoval")));
    QTRY_COMPARE(count(QStringLiteral("dataGrid"), gui), 1);
    QCOMPARE(textOf(gui, QStringLiteral("processQueueBtn")), Texts::REPROCESS_QUEUE_BTN_LABEL);
    QVERIFY(queues()->at(index).value(varn::vo::QueueRecord::QUEUE_SUCCESS).toBool());

    list->setProperty("currentIndex", index + 1);
    QTRY_VERIFY(heard(0).endsWith(", " + Texts::ENTRY_WAITING_LABEL));
    QCOMPARE(textOf(gui, QStringLiteral("dataGridState0")), Texts::ENTRY_WAITING_LABEL);
    QVERIFY(gui.settle());
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-notRun")));
}

// A .rar cannot be saved, so it cannot be paused: also when it is the run's first entry.
void test_queue_screens_view::pauseIsOffForARarFirstEntry() {
    serve("/gui/p/archive.rar", 20000);
    serve("/gui/p/next.bin", 0);
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Archive first"),
        {m_server.url("/gui/p/archive.rar"), m_server.url("/gui/p/next.bin")}));
    varn::QueueDownload& processor = varn::QueueDownload::instance();
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(openListAt(gui, queues()->count() - 1));
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY(gui.find(QStringLiteral("processQueueScreen")));
    QTRY_VERIFY(processor.progress());
    QVERIFY(!gui.find(QStringLiteral("pauseQueue"))->isEnabled());
    QVERIFY(gui.click(QStringLiteral("back")));
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
}

// A URL far longer than a row: the row shows the file it names whole (the URL, shortened in the
// middle, below it), upright and sideways, in the list and on the progress screen; a screen
// reader hears the file first.
void test_queue_screens_view::aLongUrlShowsItsFileWhole() {
    const QString file = QStringLiteral("varn-sample-archive-with-a-rather-long-name.tar.gz");
    serve("/gui/l/releases/2026/11/" + file, 0);
    varn::VARNDBManager::instance().addQueue(varn::vo::QueueRecord::make(
        QStringLiteral("Long"), {m_server.url("/gui/l/releases/2026/11/" + file + "?sig=ab")}));
    const int index = queues()->count() - 1;
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(openListAt(gui, index));
    for (const QSize size : {GuiHarness::PORTRAIT, GuiHarness::LANDSCAPE}) {
        QVERIFY(gui.resize(size));
        QVERIFY2(GuiHarness::showsWhole(gui.find(QStringLiteral("dataGridRow0")), file),
                 "the list's row cuts the file name");
    }
    QAccessibleInterface* row =
        QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("dataGridRow0")));
    QVERIFY(row);
    QVERIFY2(row->text(QAccessible::Name).startsWith(file + ", "),
             qPrintable(row->text(QAccessible::Name)));
    QVERIFY(gui.saveScreenshots(QStringLiteral("viewQueue-longUrl")));
    QVERIFY(gui.click(QStringLiteral("processQueueBtn")));
    QTRY_VERIFY_WITH_TIMEOUT(!varn::QueueDownload::instance().progress(), 20000);
    QVERIFY(gui.settle());
    for (const QSize size : {GuiHarness::PORTRAIT, GuiHarness::LANDSCAPE}) {
        QVERIFY(gui.resize(size));
        QVERIFY2(GuiHarness::showsWhole(gui.find(QStringLiteral("progressBarRow0")), file),
                 "the progress row cuts the file name");
    }
    QVERIFY(gui.saveScreenshots(QStringLiteral("processQueue-longUrl")));
}

VARN_GUI_TEST_MAIN(test_queue_screens_view)
#include "test_queue_screens_view.moc"
