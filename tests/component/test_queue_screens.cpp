// The queue editor and the queue list, without QML: what their fields, wheel and grids hold and
// what each button does, over the app's real (SQLCipher) store.
#include "component/downloader/progressBar/progressBar.h"
#include "component/downloader/webdownload/QueueEntryModel.h"
#include "component/downloader/webdownload/QueueRunState.h"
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
#include <vector>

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
    void entriesAreNamedByTheirFile_data();
    void entriesAreNamedByTheirFile();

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

    // The queue list and the run it shows.
    void removalAsksFirstAndActsOnTheQueueAsked();
    void theRunningQueueIsTheOneTheScreensShow();
    void removingTheRunningQueueStopsAndSavesItsRun();
    void aQueueRemovedElsewhereIsNotActedOn();
    void aScreenBuiltAgainMidRunTakesUpTheRun();
    void failedEntriesAreToldFromNeverRunOnes();
    void anEntryLeavesAStoredQueue();
    void anEntryIsNotRemovedWhenItCannotBe_data();
    void anEntryIsNotRemovedWhenItCannotBe();

private:
    // A queue of a slow URL first (so its run lasts) and a quick one.
    db::Record storeSlowQueue(const QString& name) {
        TestResource slow;
        slow.body = TestHttpServer::makeBody(400000, 5);
        slow.bytesPerSecond = 10000; // outlasts each test that runs it
        m_server.setResource("/q/" + name + "-slow.bin", slow);
        TestResource quick;
        quick.body = TestHttpServer::makeBody(20000, 6);
        m_server.setResource("/q/" + name + "-quick.bin", quick);
        return storeQueue(name, {m_server.url("/q/" + name + "-slow.bin"),
                                 m_server.url("/q/" + name + "-quick.bin")});
    }
    // The progress screen's rows of the run the list started, built as the QML builds them.
    static std::vector<std::unique_ptr<progressBar>> buildRows() {
        std::vector<std::unique_ptr<progressBar>> rows;
        for (int i = 0; i < processQueue::queueDataProvider()->count(); ++i) {
            rows.push_back(std::make_unique<progressBar>());
            rows.back()->setRowIndex(i);
            rows.back()->setTrackWidth(200);
            rows.back()->startDownload();
        }
        return rows;
    }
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
    QueueRunState::release();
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

// Each row leads with the file its URL names, readable whatever the URL's length: the last path
// segment decoded, never the query or a password; the host where the path names no file.
void TestQueueScreens::entriesAreNamedByTheirFile_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("the last segment") << "https://downloads.example.org/releases/2026/11/"
                                         "varn-sample-archive-with-a-rather-long-name.tar.gz"
                                      << "varn-sample-archive-with-a-rather-long-name.tar.gz";
    QTest::newRow("decoded, without the query")
        << "http://a.example/get/My%20Report%20%C3%A9t%C3%A9.pdf?sig=ab%2Bcd"
        << QString::fromUtf8("My Report \u00e9t\u00e9.pdf");
    QTest::newRow("no password") << "http://bob:hunter2@a.example/x.iso"
                                 << "x.iso";
    QTest::newRow("no file: the host") << "https://mirror.example.net/"
                                       << "mirror.example.net";
    QTest::newRow("a line break stays escaped") << "http://a.example/2%0A.zip"
                                                << "2%0A.zip";
}

void TestQueueScreens::entriesAreNamedByTheirFile() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    addQueue editor;
    editor.setUrlText(url);
    editor.buttonClickHandlers("addInQueue");
    QCOMPARE(role(editor.QueueDataProvider(), 0, "name").toString(), name);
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
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(queues()->count(), 0);
    QVERIFY(!list.hasQueues());
    QCOMPARE(list.currentIndex(), -1);
    QCOMPARE(list.QueueDataProvider()->count(), 0);
    QCOMPARE(list.selectedCount(), 0);
    // Process and Remove now do nothing; Back still returns to the download form.
    QSignalSpy asked(&list, &viewQueue::confirmationRequested);
    list.buttonClickHandlers("processQueueBtn");
    list.buttonClickHandlers("removeQueue");
    QCOMPARE(asked.count(), 0);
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
        list.buttonClickHandlers("confirmRemoval");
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
    // Named, here by its id: this run belongs to no stored queue.
    QCOMPARE(alerts.at(0).at(0).toString(), Texts::QUEUE_RUNNING_NAMED_MSG.arg("4242"));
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

// "Remove Selected Queue" asks first, naming the queue and its URL count; Cancel changes
// nothing; the answer removes the queue asked about even when the wheel has moved since.
void TestQueueScreens::removalAsksFirstAndActsOnTheQueueAsked() {
    storeQueue("Keep", {"http://a.example/1"});
    storeQueue("Drop", {"http://b.example/1", "http://b.example/2"});
    viewQueue list;
    QSignalSpy asked(&list, &viewQueue::confirmationRequested);
    list.select(1);
    list.buttonClickHandlers("removeQueue");
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), Texts::REMOVE_QUEUE_CONFIRM_TITLE);
    QCOMPARE(asked.at(0).at(1).toString(), Texts::REMOVE_QUEUE_CONFIRM_MSG.arg("Drop").arg(2));
    QCOMPARE(asked.at(0).at(2).toString(), Texts::CONFIRM_REMOVE_BTN_LABEL);
    QCOMPARE(queues()->count(), 2); // nothing yet
    list.buttonClickHandlers("cancelRemoval");
    list.buttonClickHandlers("confirmRemoval"); // no question open: nothing
    QCOMPARE(queues()->count(), 2);

    list.buttonClickHandlers("removeQueue");
    list.select(0);
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(queues()->textAt(0, QueueRecord::QUEUE_NAME), QString("Keep"));
    reopenStore();
    QCOMPARE(queues()->count(), 1);
}

// While the app runs a queue, entering the list shows its progress screen; its "Process Queue"
// ("Show Progress") does too; another queue is refused with the running one's name; All Queues
// shows the list without stopping the run, and Back stops it.
void TestQueueScreens::theRunningQueueIsTheOneTheScreensShow() {
    storeQueue("Other", {"http://o.example/1"});
    storeSlowQueue("Running");
    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    QSignalSpy alerts(&list, &viewQueue::alertRequested);
    list.select(1);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
    processQueue screen;
    screen.completeCreation();
    auto rows = buildRows();
    QueueDownload& processor = QueueDownload::instance();
    QVERIFY(processor.progress());

    downloader::appState(Texts::DOWNLOADER_UI_VIEW_STATE); // the form (Home, then back)
    view->buttonClickHandlers("viewDownloadQueue");
    list.entered();
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);

    screen.buttonClickHandlers("showQueues");
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    list.entered(); // the list is shown as asked: the run goes on
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    QVERIFY(processor.progress());
    QCOMPARE(list.processCaption(), Texts::SHOW_PROGRESS_BTN_LABEL);
    list.select(0);
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), Texts::QUEUE_RUNNING_NAMED_MSG.arg("Running"));
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    list.select(1);
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(view->viewState(), Texts::PROCESS_QUEUE_VIEW_STATE);
    QCOMPARE(processor.entryCount(), 2); // the run was not started again

    screen.buttonClickHandlers("back");
    list.entered(); // a run asked to stop is not shown again
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
}

// The queue being run is removed: asked with what happens to the run, then its run stops with
// the running entry saved for later (as Back does) and no later entry is fetched.
void TestQueueScreens::removingTheRunningQueueStopsAndSavesItsRun() {
    const db::Record listed = storeSlowQueue("Busy");
    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    list.buttonClickHandlers("processQueueBtn");
    auto rows = buildRows();
    QueueDownload& processor = QueueDownload::instance();
    QTRY_VERIFY_WITH_TIMEOUT(rows[0]->barWidth() > 10, 10000); // bytes are flowing
    viewQueue::showListWhileRunning();
    QSignalSpy asked(&list, &viewQueue::confirmationRequested);
    list.buttonClickHandlers("removeQueue");
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(1).toString(),
             Texts::REMOVE_RUNNING_QUEUE_CONFIRM_MSG.arg("Busy").arg(2));
    QVERIFY(processor.progress());
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(queues()->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
    QVERIFY(m_server.requests("/q/Busy-quick.bin").isEmpty());
    const db::TableListModel* saved = vo::orvaneVo::instance().dbprogressdata();
    QCOMPARE(saved->count(), 1);
    QVERIFY(db::Record::sameValue(saved->at(0).value("queueId"), listed.value(QueueRecord::ID)));
    reopenStore();
    QCOMPARE(queues()->count(), 0);
    QCOMPARE(vo::orvaneVo::instance().dbprogressdata()->count(), 1);
}

// Another program removed the selected queue after the list read it: neither processing nor
// removal acts on it (nor on the queue the list selects now), and the screen says so.
void TestQueueScreens::aQueueRemovedElsewhereIsNotActedOn() {
    storeQueue("Stays", {"http://a.example/1"});
    storeQueue("Gone", {"http://b.example/1"});
    auto view = makeDownloadView();
    view->buttonClickHandlers("viewDownloadQueue");
    viewQueue list;
    QSignalSpy alerts(&list, &viewQueue::alertRequested);
    list.select(1);
    const auto deleteElsewhere = [] {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownloadQue WHERE queue_name = 'Gone'"));
    };
    deleteElsewhere();
    list.buttonClickHandlers("processQueueBtn");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), Texts::QUEUE_GONE_MSG.arg("Gone"));
    QVERIFY(!vo::orvaneVo::instance().executingQueueElement());
    QCOMPARE(view->viewState(), Texts::VIEW_QUEUE_VIEW_STATE);
    QCOMPARE(queues()->count(), 1);

    storeQueue("Gone", {"http://b.example/1"});
    list.select(1);
    list.buttonClickHandlers("removeQueue");
    deleteElsewhere();
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(alerts.count(), 2);
    QCOMPARE(alerts.at(1).at(0).toString(), Texts::QUEUE_GONE_MSG.arg("Gone"));
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(queues()->textAt(0, QueueRecord::QUEUE_NAME), QString("Stays"));
}

// The progress screen built again mid-run (the list showed the running queue) hands no entry a
// second time; the running row takes up the run where it is, with its percentage and speed.
void TestQueueScreens::aScreenBuiltAgainMidRunTakesUpTheRun() {
    storeSlowQueue("Again");
    auto view = makeDownloadView();
    viewQueue list;
    list.buttonClickHandlers("processQueueBtn");
    QueueDownload& processor = QueueDownload::instance();
    {
        auto first = buildRows();
        QTRY_VERIFY_WITH_TIMEOUT(first[0]->barWidth() > 10, 10000);
    }
    auto again = buildRows();
    QCOMPARE(processor.entryCount(), 2);
    QVERIFY(again[0]->barWidth() > 10); // at once, from the last report
    QVERIFY2(again[0]->detailText().contains(" %"), qPrintable(again[0]->detailText()));
    QTRY_VERIFY_WITH_TIMEOUT(again[0]->detailText().contains("/s"), 10000);
    processor.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!processor.progress(), 10000);
    processor.reset();
}

// After a run where one entry failed, the list tells it (with why) from the entry done and from
// the entries of a queue never run.
void TestQueueScreens::failedEntriesAreToldFromNeverRunOnes() {
    TestResource ok;
    ok.body = TestHttpServer::makeBody(5000, 3);
    m_server.setResource("/q/here.bin", ok);
    storeQueue("Mixed", {m_server.url("/q/missing.bin"), m_server.url("/q/here.bin")});
    storeQueue("Fresh", {"http://f.example/1"});
    auto view = makeDownloadView();
    viewQueue list;
    QAbstractItemModelTester tester(list.QueueDataProvider(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.buttonClickHandlers("processQueueBtn");
    auto rows = buildRows();
    QTRY_VERIFY_WITH_TIMEOUT(!QueueDownload::instance().progress(), 20000);
    rows.clear();
    list.entered();
    const QueueEntryModel* grid = list.QueueDataProvider();
    QVERIFY(role(grid, 0, "failed").toBool());
    const QString why = role(grid, 0, "stateText").toString();
    QVERIFY2(why.startsWith(Texts::ENTRY_FAILED_LABEL) && why.contains("404"), qPrintable(why));
    QVERIFY(!role(grid, 1, "failed").toBool());
    QCOMPARE(role(grid, 1, "stateText").toString(), Texts::ENTRY_DONE_LABEL);
    list.select(1);
    QVERIFY(!role(grid, 0, "failed").toBool());
    QCOMPARE(role(grid, 0, "stateText").toString(), Texts::ENTRY_WAITING_LABEL);
}

// The entry holding a bad URL is removed (asked first): the queue keeps the others, renumbered,
// and is finished when they are all done; the file holds the same.
void TestQueueScreens::anEntryLeavesAStoredQueue() {
    const db::Record queue =
        storeQueue("Three", {"http://a.example/1", "http://a.example/bad", "http://a.example/3"});
    QueueEntry::setSuccess(QueueRecord::entries(queue).at(0), true);
    QueueEntry::setSuccess(QueueRecord::entries(queue).at(2), true);
    VARNDBManager::instance().updateQueue(queue);
    viewQueue list;
    QSignalSpy asked(&list, &viewQueue::confirmationRequested);
    list.askRemoveEntry(1);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), Texts::REMOVE_ENTRY_CONFIRM_TITLE);
    QCOMPARE(asked.at(0).at(1).toString(),
             Texts::REMOVE_ENTRY_CONFIRM_MSG.arg("http://a.example/bad", "Three"));
    QCOMPARE(QueueRecord::count(queues()->at(0)), 3); // nothing yet
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(urlsOf(list.QueueDataProvider()),
             QStringList({"http://a.example/1", "http://a.example/3"}));
    QCOMPARE(list.selectedCount(), 2);
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    reopenStore();
    const db::Record stored = queues()->at(0);
    QueueRecord::check(stored); // keys 0..1, ids 1..2
    QCOMPARE(QueueRecord::count(stored), 2);
    QVERIFY(stored.value(QueueRecord::QUEUE_SUCCESS).toBool());
    QCOMPARE(QueueEntry::url(QueueRecord::entries(stored).at(1)), QString("http://a.example/3"));
}

void TestQueueScreens::anEntryIsNotRemovedWhenItCannotBe_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("its only entry") << "only";
    QTest::newRow("changed elsewhere") << "changed";
    QTest::newRow("run by another process") << "elsewhere";
    QTest::newRow("run by this app") << "here";
}

// Each refusal says why and leaves the stored queue as it was.
void TestQueueScreens::anEntryIsNotRemovedWhenItCannotBe() {
    QFETCH(QString, why);
    const db::Record queue = why == "only" ? storeQueue("One", {"http://a.example/1"})
                             : why == "here"
                                 ? storeSlowQueue("Two")
                                 : storeQueue("Two", {"http://a.example/1", "http://a.example/2"});
    const QString id = queue.value(QueueRecord::ID).toString();
    const QString name = queue.value(QueueRecord::QUEUE_NAME).toString();
    auto view = makeDownloadView();
    viewQueue list;
    QSignalSpy alerts(&list, &viewQueue::alertRequested);
    varn::test::ForeignLock other;
    std::vector<std::unique_ptr<progressBar>> rows;
    list.askRemoveEntry(0);
    QString expected;
    if (why == "only") {
        expected = Texts::ENTRY_ONLY_ONE_MSG.arg(name);
    } else if (why == "changed") {
        RawDatabase db(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        const db::Record changed = QueueRecord::make(name, {"http://c.example/x", "http://c"});
        QByteArray json = QueueRecord::entryMap(changed).toJson();
        QVERIFY(db.exec("UPDATE varndownloadQue SET queue_url = '" + json.replace("'", "''") +
                        "' WHERE id = " + id.toLatin1()));
        expected = Texts::ENTRY_GONE_MSG.arg(name);
    } else if (why == "elsewhere") {
        QVERIFY(other.hold(QueueLock::fileOf(id)));
        expected = Texts::QUEUE_IN_USE_MSG;
    } else {
        list.buttonClickHandlers("processQueueBtn");
        rows = buildRows();
        QVERIFY(QueueDownload::instance().progress());
        expected = Texts::ENTRY_REMOVE_RUNNING_MSG.arg(name);
    }
    list.buttonClickHandlers("confirmRemoval");
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), expected);
    if (why == "here") {
        QueueDownload::instance().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!QueueDownload::instance().progress(), 10000);
    }
    reopenStore();
    QCOMPARE(QueueRecord::count(queues()->at(0)), why == "only" ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestQueueScreens)
#include "test_queue_screens.moc"
