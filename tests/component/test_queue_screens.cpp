// The queue editor and the queue list, without QML: what their fields, wheel and grids hold and
// what each button does, over the app's real (SQLCipher) store.
#include "component/downloader/progressBar/progressBar.h"
#include "component/downloader/webdownload/QueueEntryModel.h"
#include "component/downloader/webdownload/addQueue.h"
#include "component/downloader/webdownload/downloader.h"
#include "component/downloader/webdownload/processQueue.h"
#include "component/downloader/webdownload/viewQueue.h"
#include "session/QueueDownload.h"
#include "session/QueueLock.h"
#include "support/ForeignLock.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using Texts = vo::orvaneVARNConstants;
using vo::QueueEntry;
using vo::QueueRecord;

namespace {

db::TableListModel* queues() {
    return vo::orvaneVo::instance().dbdownloadqueuedata();
}

// A stored queue of these URLs; `finished`: it and all its entries are done.
db::Record storeQueue(const QString& name, const QStringList& urls, bool finished = false) {
    const db::Record queue = QueueRecord::make(name, urls);
    if (finished) {
        for (const db::Record& entry : QueueRecord::entries(queue))
            QueueEntry::setSuccess(entry, true);
        db::Record(queue).set(QueueRecord::QUEUE_SUCCESS, true);
    }
    VARNDBManager::instance().addQueue(queue);
    return queues()->at(queues()->count() - 1);
}

QStringList urlsOf(const QueueEntryModel* model) {
    QStringList urls;
    for (const db::Record& entry : model->entries())
        urls << QueueEntry::url(entry);
    return urls;
}

// The model's role value at a row, as QML reads it.
QVariant role(const QAbstractItemModel* model, int row, const QByteArray& name) {
    return model->data(model->index(row, 0), model->roleNames().key(name));
}

} // namespace

class TestQueueScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The queue editor.
    void threeUrlsBecomeEntriesOneToThree();
    void anEmptyUrlAddsNothingAndSaveStartsDisabled();
    void whatIsNotAUrlIsNotAdded_data();
    void whatIsNotAUrlIsNotAdded();
    void saveWithoutNameOrEntriesDoesNothing_data();
    void saveWithoutNameOrEntriesDoesNothing();
    void aTypedUrlNotAddedIsNotPartOfTheQueue();
    void backAndReturnKeepTheUnsavedQueue();
    void aFailedStoreKeepsTheFields();
    void entriesShowNoPassword();

    // The queue list.
    void theFirstQueueIsSelectedAndShown();
    void aSavedQueueJoinsTheList();
    void theCaptionFollowsTheSelection();
    void removingTheOnlyQueueLeavesEverythingEmpty();
    void removingSelectsTheQueueNowThere();
    void aFailedRemovalLeavesTheGrid();
    void processingCopiesTheRecordAndSharesItsEntries();
    void reprocessingResetsButWritesNothing();
    void anotherRunInProgressIsRefused();
    void aQueueRunByAnotherProcessIsRefused();
    void aRecordWrittenAgainIsShownAgain();

private:
    std::unique_ptr<downloader> makeDownloadView() {
        auto view = std::make_unique<downloader>();
        view->completeCreation();
        return view;
    }
    // The database closed and opened again: what the file holds, not what memory holds.
    void reopenStore() {
        db::dataBaseManager::shutdown();
        vo::orvaneVo::release();
        VARNDBManager::release();
        VARNDBManager::instance().initDB();
    }

    TestHttpServer m_server;
    std::unique_ptr<varn::test::TestStore> m_store;
};

void TestQueueScreens::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
}

void TestQueueScreens::init() {
    m_store = std::make_unique<varn::test::TestStore>();
}

void TestQueueScreens::cleanup() {
    QueueDownload::release();
    m_store.reset();
}

void TestQueueScreens::threeUrlsBecomeEntriesOneToThree() {
    addQueue editor;
    QAbstractItemModelTester tester(editor.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList urls{"http://a.example/1.zip", "http://a.example/2%20b.zip",
                           "http://a.example/1.zip"}; // the same URL twice is fine
    for (const QString& url : urls) {
        editor.setUrlText(url);
        editor.buttonClickHandlers("addInQueue");
        QCOMPARE(editor.urlText(), QString()); // the field empties
    }
    QCOMPARE(editor.QueueDataProvider()->count(), 3);
    QCOMPARE(urlsOf(editor.QueueDataProvider()), urls);
    QCOMPARE(role(editor.QueueDataProvider(), 2, "serial").toInt(), 3);
    QCOMPARE(role(editor.QueueDataProvider(), 1, "url").toString(), urls.at(1));
    QCOMPARE(role(editor.QueueDataProvider(), 1, "success").toBool(), false);
    QVERIFY(!role(editor.QueueDataProvider(), 0, "date").toString().isEmpty());
    const QList<db::Record> added = editor.QueueDataProvider()->entries();

    editor.setQueueName(" Holiday "); // as typed, not trimmed
    editor.buttonClickHandlers("saveQueue");

    QCOMPARE(queues()->count(), 1);
    const db::Record stored = queues()->at(0);
    QCOMPARE(stored.value(QueueRecord::QUEUE_NAME).toString(), QString(" Holiday "));
    QVERIFY(db::Record::sameValue(stored.value(QueueRecord::QUEUE_COUNT), 3));
    QCOMPARE(stored.value(QueueRecord::QUEUE_SUCCESS).toBool(), false);
    QVERIFY(!stored.value(QueueRecord::QUEUE_DATE).toString().isEmpty());
    QVERIFY(stored.value(QueueRecord::ID).isValid());
    const db::Record map = QueueRecord::entryMap(stored);
    QCOMPARE(map.positionKeys(), QStringList({"0", "1", "2"}));
    for (int i = 0; i < 3; ++i) {
        const db::Record entry = *db::Record::fromVariant(map.value(QString::number(i)));
        QVERIFY(entry.sameObject(added.at(i))); // the editor's own entries, not copies
        QVERIFY(db::Record::sameValue(entry.value(QueueEntry::ID), i + 1));
        QCOMPARE(QueueEntry::url(entry), urls.at(i)); // as typed, not decoded
        QCOMPARE(QueueEntry::success(entry), false);
    }
    // The editor starts over and stays open; Save stays enabled.
    QCOMPARE(editor.queueName(), QString());
    QCOMPARE(editor.QueueDataProvider()->count(), 0);
    QVERIFY(editor.saveEnabled());

    // What the file holds: the count comes back as its text and still equals 3.
    reopenStore();
    QCOMPARE(queues()->count(), 1);
    QVERIFY(db::Record::sameValue(queues()->at(0).value(QueueRecord::QUEUE_COUNT), 3));
    QCOMPARE(QueueRecord::count(queues()->at(0)), 3);
    QCOMPARE(QueueEntry::url(QueueRecord::entries(queues()->at(0)).at(2)), urls.at(2));
}

// The grid shows each URL as typed but never its password, nor anything that breaks its row;
// the entry keeps the URL to download.
void TestQueueScreens::entriesShowNoPassword() {
    addQueue editor;
    // (A raw line break is refused by the editor's own check.)
    const QStringList urls{"http://bob:hunter2@a.example/1.zip", "http://a.example/2%0A.zip"};
    for (const QString& url : urls) {
        editor.setUrlText(url);
        editor.buttonClickHandlers("addInQueue");
    }
    QCOMPARE(urlsOf(editor.QueueDataProvider()), urls);
    QCOMPARE(role(editor.QueueDataProvider(), 0, "url").toString(),
             QString("http://***:***@a.example/1.zip"));
    QCOMPARE(role(editor.QueueDataProvider(), 1, "url").toString(),
             QString("http://a.example/2%0A.zip"));
}

void TestQueueScreens::anEmptyUrlAddsNothingAndSaveStartsDisabled() {
    addQueue editor;
    QSignalSpy enabled(&editor, &addQueue::saveEnabledChanged);
    QVERIFY(!editor.saveEnabled());
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(editor.QueueDataProvider()->count(), 0);
    QVERIFY(!editor.saveEnabled());
    editor.setUrlText(" http://a.example/1.zip "); // the blanks around it go
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(editor.QueueDataProvider()->count(), 1);
    QCOMPARE(urlsOf(editor.QueueDataProvider()), QStringList{"http://a.example/1.zip"});
    QVERIFY(editor.saveEnabled());
    editor.setUrlText("https://a.example/2.zip");
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(enabled.count(), 1);
    editor.buttonClickHandlers("nothingOfMine"); // an unknown id is ignored
    QCOMPARE(editor.QueueDataProvider()->count(), 2);
}

void TestQueueScreens::whatIsNotAUrlIsNotAdded_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("says");
    QTest::newRow("words") << "hello not a url"
                           << "\"hello not a url\" holds blanks";
    QTest::newRow("blanks") << "   "
                            << "no URL was given";
    QTest::newRow("a word") << "notaurl"
                            << "is not an http or https URL";
    QTest::newRow("ftp") << "ftp://example.org/a.iso"
                         << "is not an http or https URL";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "is not an http or https URL";
    QTest::newRow("no host") << "http:///a.iso"
                             << "names no host";
}

// The text stays in the field to be mended and the editor says why; mending it clears that.
void TestQueueScreens::whatIsNotAUrlIsNotAdded() {
    QFETCH(QString, typed);
    QFETCH(QString, says);
    addQueue editor;
    QSignalSpy errorChanged(&editor, &addQueue::urlErrorChanged);
    editor.setUrlText(typed);
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(editor.QueueDataProvider()->count(), 0);
    QVERIFY(!editor.saveEnabled());
    QCOMPARE(editor.urlText(), typed);
    QVERIFY2(editor.urlError().startsWith(Texts::ADD_QUEUE_URL_REFUSED_MSG) &&
                 editor.urlError().contains(says),
             qPrintable(editor.urlError()));
    QCOMPARE(errorChanged.count(), 1);
    editor.setUrlText("https://example.org/a.zip");
    QCOMPARE(editor.urlError(), QString());
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(urlsOf(editor.QueueDataProvider()), QStringList{"https://example.org/a.zip"});
}

void TestQueueScreens::saveWithoutNameOrEntriesDoesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("a name, no entries") << "Music" << QStringList();
    QTest::newRow("entries, no name") << "" << QStringList({"http://a.example/x.zip"});
}

void TestQueueScreens::saveWithoutNameOrEntriesDoesNothing() {
    QFETCH(QString, name);
    QFETCH(QStringList, urls);
    addQueue editor;
    for (const QString& url : urls) {
        editor.setUrlText(url);
        editor.addURLInQue();
    }
    editor.setQueueName(name);
    editor.setUrlText("http://typed.example/not-added.zip");
    editor.buttonClickHandlers("saveQueue");
    QCOMPARE(queues()->count(), 0);
    QCOMPARE(editor.queueName(), name);
    QCOMPARE(editor.urlText(), QString("http://typed.example/not-added.zip"));
    QCOMPARE(urlsOf(editor.QueueDataProvider()), urls);
    reopenStore();
    QCOMPARE(queues()->count(), 0);
}

void TestQueueScreens::aTypedUrlNotAddedIsNotPartOfTheQueue() {
    addQueue editor;
    for (const QString url : {"http://a.example/1", "http://a.example/2"}) {
        editor.setUrlText(url);
        editor.addURLInQue();
    }
    editor.setUrlText("http://a.example/typed-only");
    editor.setQueueName("Two");
    editor.buttonClickHandlers("saveQueue");
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(QueueRecord::count(queues()->at(0)), 2);
    for (const db::Record& entry : QueueRecord::entries(queues()->at(0)))
        QVERIFY(QueueEntry::url(entry) != "http://a.example/typed-only");
    QCOMPARE(editor.urlText(), QString()); // emptied by the save
}

void TestQueueScreens::backAndReturnKeepTheUnsavedQueue() {
    auto view = makeDownloadView();
    addQueue editor;
    view->buttonClickHandlers("addDownloadQueue");
    QCOMPARE(view->viewState(), Texts::ADD_QUEUE_VIEW_STATE);
    editor.setQueueName("Later");
    editor.setUrlText("http://a.example/first");
    editor.addURLInQue();
    editor.setUrlText("http://a.example/typed");
    editor.buttonClickHandlers("back");
    QCOMPARE(view->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
    view->buttonClickHandlers("addDownloadQueue");
    QCOMPARE(view->viewState(), Texts::ADD_QUEUE_VIEW_STATE);
    QCOMPARE(editor.queueName(), QString("Later"));
    QCOMPARE(editor.urlText(), QString("http://a.example/typed"));
    QCOMPARE(urlsOf(editor.QueueDataProvider()), QStringList{"http://a.example/first"});
    QVERIFY(editor.saveEnabled());
    QCOMPARE(queues()->count(), 0); // nothing was stored on the way
}

// Another process holds the file's write lock longer than the store waits: the save ends there.
void TestQueueScreens::aFailedStoreKeepsTheFields() {
    addQueue editor;
    editor.setQueueName("Locked");
    editor.setUrlText("http://a.example/1");
    editor.addURLInQue();
    editor.setUrlText("http://a.example/typed");
    db::dataBaseManager::instance().setBusyTimeout(50);
    {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        editor.buttonClickHandlers("saveQueue"); // throws nothing past the handler
        QVERIFY(other.exec("ROLLBACK"));
    }
    QCOMPARE(queues()->count(), 0);
    QCOMPARE(editor.queueName(), QString("Locked"));
    QCOMPARE(editor.urlText(), QString("http://a.example/typed"));
    QCOMPARE(editor.QueueDataProvider()->count(), 1);
    // Once the lock is gone the same save goes through.
    editor.buttonClickHandlers("saveQueue");
    QCOMPARE(queues()->count(), 1);
}

void TestQueueScreens::theFirstQueueIsSelectedAndShown() {
    storeQueue("First", {"http://a.example/1", "http://a.example/2"});
    storeQueue("Second", {"http://b.example/1"});
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester queueTester(list.queues(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list.queues(), queues());
    QVERIFY(list.hasQueues());
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
    QCOMPARE(list.selectedCount(), 2);
    QCOMPARE(urlsOf(list.QueueDataProvider()),
             QStringList({"http://a.example/1", "http://a.example/2"}));
    // The grid's rows are the listed record's own entries.
    QVERIFY(list.QueueDataProvider()->entries().at(1).sameObject(
        QueueRecord::entries(queues()->at(0)).at(1)));
    QCOMPARE(role(list.QueueDataProvider(), 0, "url").toString(), QString("http://a.example/1"));
    QCOMPARE(role(list.QueueDataProvider(), 0, "success").toBool(), false);
    list.select(1);
    QCOMPARE(list.selectedCount(), 1);
    QCOMPARE(urlsOf(list.QueueDataProvider()), QStringList{"http://b.example/1"});
    list.select(7); // out of range: ignored
    QCOMPARE(list.currentIndex(), 1);
}

// The list follows the table: a queue saved in the editor appears; an empty list selects its
// first queue once it has one.
void TestQueueScreens::aSavedQueueJoinsTheList() {
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!list.hasQueues());
    QCOMPARE(list.currentIndex(), -1);
    QSignalSpy has(&list, &viewQueue::hasQueuesChanged);
    addQueue editor;
    editor.setQueueName("New");
    editor.setUrlText("http://a.example/n");
    editor.addURLInQue();
    editor.saveQueueData();
    QCOMPARE(has.count(), 1);
    QVERIFY(list.hasQueues());
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(urlsOf(list.QueueDataProvider()), QStringList{"http://a.example/n"});
    storeQueue("Newer", {"http://a.example/m"});
    QCOMPARE(list.currentIndex(), 0); // a queue added later leaves the selection alone
    QCOMPARE(queues()->count(), 2);
}

void TestQueueScreens::theCaptionFollowsTheSelection() {
    storeQueue("Done", {"http://a.example/1"}, true);
    storeQueue("Open", {"http://a.example/2"});
    viewQueue list;
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    QCOMPARE(role(list.QueueDataProvider(), 0, "success").toBool(), true);
    list.select(1);
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
    list.select(0);
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
}

void TestQueueScreens::removingTheOnlyQueueLeavesEverythingEmpty() {
    storeQueue("Only", {"http://a.example/1", "http://a.example/2"});
    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list.QueueDataProvider()->count(), 2);
    list.buttonClickHandlers("removeQueue");
    QCOMPARE(queues()->count(), 0);
    QVERIFY(!list.hasQueues());
    QCOMPARE(list.currentIndex(), -1);
    QCOMPARE(list.QueueDataProvider()->count(), 0);
    QCOMPARE(list.selectedCount(), 0);
    // Process and Remove now do nothing; Back still returns to the download form.
    list.buttonClickHandlers("processQueueBtn");
    list.buttonClickHandlers("removeQueue");
    QVERIFY(!vo::orvaneVo::instance().executingQueueElement());
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    list.buttonClickHandlers("back");
    QCOMPARE(view->viewState(), Texts::DOWNLOADER_UI_VIEW_STATE);
    reopenStore();
    QCOMPARE(queues()->count(), 0); // removed from the file, at once
}

void TestQueueScreens::removingSelectsTheQueueNowThere() {
    storeQueue("A", {"http://a.example/1"});
    storeQueue("B", {"http://b.example/1", "http://b.example/2"});
    storeQueue("C", {"http://c.example/1"}, true);
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.select(1);
    list.deleteUnusedQueue();
    QCOMPARE(queues()->count(), 2);
    QCOMPARE(list.currentIndex(), 1);
    QCOMPARE(list.selectedQueue().value(QueueRecord::QUEUE_NAME).toString(), QString("C"));
    QCOMPARE(urlsOf(list.QueueDataProvider()), QStringList{"http://c.example/1"});
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    list.deleteUnusedQueue(); // the last one: the one before it is selected
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(urlsOf(list.QueueDataProvider()), QStringList{"http://a.example/1"});
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
}

// The row leaves the list before its statement runs; when the statement fails the grid is not
// refreshed and nothing escapes the handler.
void TestQueueScreens::aFailedRemovalLeavesTheGrid() {
    storeQueue("A", {"http://a.example/1"});
    storeQueue("B", {"http://b.example/1"});
    viewQueue list;
    db::dataBaseManager::instance().setBusyTimeout(50);
    {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        list.buttonClickHandlers("removeQueue");
        QVERIFY(other.exec("ROLLBACK"));
    }
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(urlsOf(list.QueueDataProvider()), QStringList{"http://a.example/1"});
    reopenStore();
    QCOMPARE(queues()->count(), 2); // the file still holds it
}

void TestQueueScreens::processingCopiesTheRecordAndSharesItsEntries() {
    storeQueue("Other", {"http://o.example/1"});
    const db::Record listed = storeQueue("Run", {"http://a.example/1", "http://a.example/2"});
    QueueEntry::setSuccess(QueueRecord::entries(listed).at(0), true); // done in an earlier run
    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    list.select(1);
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
    const auto running = vo::orvaneVo::instance().executingQueueElement();
    QVERIFY(running);
    QVERIFY(!running->sameObject(listed)); // a copy (getItem) ...
    for (const QString& member :
         {QueueRecord::ID, QueueRecord::QUEUE_NAME, QueueRecord::QUEUE_COUNT,
          QueueRecord::QUEUE_SUCCESS, QueueRecord::QUEUE_DATE})
        QVERIFY2(db::Record::sameValue(running->value(member), listed.value(member)),
                 qPrintable(member));
    // ... whose entry map is the listed record's own, so the entries are shared.
    QVERIFY(QueueRecord::entryMap(*running).sameObject(QueueRecord::entryMap(listed)));
    // Unfinished: nothing is reset, the done entry stays done for the run to skip.
    QCOMPARE(QueueEntry::success(QueueRecord::entries(*running).at(0)), true);
}

void TestQueueScreens::reprocessingResetsButWritesNothing() {
    const db::Record listed = storeQueue(
        "Finished", {"http://a.example/1", "http://a.example/2", "http://a.example/3"}, true);
    {
        auto view = makeDownloadView();
        viewQueue list;
        QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
        list.buttonClickHandlers("processQueueBtn");
        QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
        const auto running = vo::orvaneVo::instance().executingQueueElement();
        QVERIFY(running);
        QCOMPARE(running->value(QueueRecord::QUEUE_SUCCESS).toBool(), false);
        QCOMPARE(QueueRecord::successCount(*running), 0);
        // The listed record shares the entries, so they are reset too; its own flag is not.
        QCOMPARE(QueueRecord::successCount(listed), 0);
        QCOMPARE(listed.value(QueueRecord::QUEUE_SUCCESS).toBool(), true);
    }
    // Nothing reached the file: the run's first write carries the reset.
    reopenStore();
    const db::Record stored = queues()->at(0);
    QCOMPARE(stored.value(QueueRecord::QUEUE_SUCCESS).toBool(), true);
    QCOMPARE(QueueRecord::successCount(stored), 3);
}

// A run is still downloading: starting another changes nothing and says why.
void TestQueueScreens::anotherRunInProgressIsRefused() {
    TestResource slow;
    slow.body = TestHttpServer::makeBody(400000, 5);
    slow.bytesPerSecond = 20000;
    m_server.setResource("/q/slow.bin", slow);
    const db::Record listed = storeQueue("Done", {"http://a.example/1"}, true);
    QueueDownload& processor = QueueDownload::instance();
    processor.setQueueId("4242");
    processor.setData(QueueEntry::make(0, m_server.url("/q/slow.bin")));
    processor.init();
    QVERIFY(processor.progress());

    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    QSignalSpy alerts(&list, &viewQueue::alertRequested);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), Texts::QUEUE_STILL_RUNNING_MSG);
    QVERIFY(!vo::orvaneVo::instance().executingQueueElement());
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    QCOMPARE(QueueRecord::successCount(listed), 1); // not reset
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    QCOMPARE(processor.queueId(), QString("4242"));
    QCOMPARE(processor.entryCount(), 1);

    processor.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
    processor.reset();
    // Once the run has ended the same press starts the queue.
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
    QVERIFY(vo::orvaneVo::instance().executingQueueElement());
}

// Another process (varn-cli, a second app) runs the selected queue: the list says so and
// starts nothing; a run that lost the race to it says so on the progress screen, built before
// or after the refusal. Once that process is gone (killed), the same press downloads the queue,
// once.
void TestQueueScreens::aQueueRunByAnotherProcessIsRefused() {
    TestResource r;
    r.body = TestHttpServer::makeBody(50000, 6);
    m_server.setResource("/q/once.bin", r);
    const db::Record listed = storeQueue("Elsewhere", {m_server.url("/q/once.bin")});
    varn::test::ForeignLock other;
    QVERIFY(other.hold(QueueLock::fileOf(listed.value(QueueRecord::ID).toString())));

    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    QSignalSpy alerts(&list, &viewQueue::alertRequested);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), Texts::QUEUE_IN_USE_MSG);
    QVERIFY(!vo::orvaneVo::instance().executingQueueElement());
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);

    vo::orvaneVo::instance().setExecutingQueueElement(QueueRecord::processingCopy(listed));
    processQueue::initData();
    processQueue screen;
    screen.completeCreation();
    progressBar row;
    row.setRowIndex(0);
    row.startDownload();
    QueueDownload& processor = QueueDownload::instance();
    QVERIFY(!processor.progress());
    QCOMPARE(screen.statusText(), Texts::QUEUE_IN_USE_MSG);
    processQueue later;
    later.completeCreation();
    QCOMPARE(later.statusText(), Texts::QUEUE_IN_USE_MSG);
    later.buttonClickHandlers("back");
    QVERIFY(m_server.requests("/q/once.bin").isEmpty());

    other.kill();
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
    progressBar again;
    again.setRowIndex(0);
    again.startDownload();
    QVERIFY(processor.progress());
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 20000);
    QCOMPARE(vo::orvaneVo::instance().dbdata()->count(), 1);
    QCOMPARE(varn::test::readFile(m_store->filePath("docs/once.bin")), r.body);
    QVERIFY(!QFile::exists(m_store->filePath("docs/once (1).bin")));
}

// A launch URL appended to the selected queue (or a run's write) shows in the grid at once.
void TestQueueScreens::aRecordWrittenAgainIsShownAgain() {
    storeQueue("Temp", {"http://a.example/1"});
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const db::Record queue = queues()->at(0);
    QueueRecord::appendEntry(queue, "http://a.example/2");
    VARNDBManager::instance().updateQueue(queue);
    QCOMPARE(list.selectedCount(), 2);
    QCOMPARE(urlsOf(list.QueueDataProvider()),
             QStringList({"http://a.example/1", "http://a.example/2"}));
}

QTEST_GUILESS_MAIN(TestQueueScreens)
#include "test_queue_screens.moc"
