// The queue list and History over the app's real store while another process (a second
// connection, as varn-cli has) changes it: after the refresh the screens show the file's rows,
// and each keeps its selection on the same queue or download.
#include "component/History.h"
#include "component/downloader/webdownload/QueueEntryModel.h"
#include "component/downloader/webdownload/viewQueue.h"
#include "support/TestStore.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QTest>
#include <memory>

using namespace varn;
using Texts = vo::orvaneVARNConstants;
using vo::QueueEntry;
using vo::QueueRecord;

namespace {

// The tests fill the store through the VARNDBManager singleton, open a screen and select row 1,
// then write to the same database file through a second RawDatabase connection.
// VARNDBManager::refresh() is called and must return true before the screens are compared with the
// new rows. init() builds a new TestStore for each test and cleanup() drops it. The screens are
// locals of the test functions, so they are destroyed before the store.
std::unique_ptr<RawDatabase> otherProcess() {
    return std::make_unique<RawDatabase>(VARNDBManager::databaseFile(),
                                         VARNDBManager::DB_PWD().toUtf8());
}

// The queue as varn-cli leaves it after running it whole, in SQL.
QByteArray finishedQueueSql(const db::Record& queue) {
    db::Record entries;
    for (const db::Record& entry : QueueRecord::entries(queue)) {
        // The flag is set on a copy because the queue passed in comes from the list under test,
        // which should learn of the change through the refresh.
        const db::Record done = entry.shallowCopy();
        QueueEntry::setSuccess(done, true);
        // The size before the insert is the next key, so the entries are numbered "0", "1" and so
        // on in their old order.
        entries.set(QString::number(entries.size()), done.toVariant());
    }
    QByteArray json = entries.toJson();
    // Doubling each single quote keeps the JSON inside its SQL literal: it's becomes it''s.
    return "UPDATE varndownloadQue SET queue_success = 1, queue_url = '" + json.replace("'", "''") +
           "' WHERE id = " + queue.value(QueueRecord::ID).toString().toLatin1();
}

} // namespace

class TestSharedStoreScreens : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before the first init(), so the variable is set when the first TestStore is
    // built.
    void initTestCase() { qputenv("VARN_DB_PASSWORD", "0123456789abcdef"); }
    void init() { m_store = std::make_unique<test::TestStore>(); }
    void cleanup() { m_store.reset(); }
    void theQueueListKeepsItsQueueAndShowsItsNewState();
    void historyKeepsItsSelection();

private:
    std::unique_ptr<test::TestStore> m_store;
};

void TestSharedStoreScreens::theQueueListKeepsItsQueueAndShowsItsNewState() {
    for (const char* name : {"A", "B", "C"})
        VARNDBManager::instance().addQueue(
            QueueRecord::make(QString::fromLatin1(name), {QStringLiteral("http://h/") + name}));
    viewQueue list;
    // The tester watches the model from before the refresh, so inconsistent row signals fail this
    // test too.
    QAbstractItemModelTester tester(list.queues(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.select(1);
    const db::Record b = list.selectedQueue();
    QCOMPARE(list.processCaption(), Texts::PROCESS_QUEUE_BTN_LABEL);
    {
        const auto other = otherProcess();
        QVERIFY(other->exec("DELETE FROM varndownloadQue WHERE queue_name = 'A'"));
        QVERIFY(other->exec(finishedQueueSql(b).constData()));
        // D takes C's count, entries and date, but is marked as not yet run.
        QVERIFY(other->exec("INSERT INTO varndownloadQue (queue_name, queue_count, queue_url, "
                            "queue_success, queue_date) SELECT 'D', queue_count, queue_url, 0, "
                            "queue_date FROM varndownloadQue WHERE queue_name = 'C'"));
    }
    QVERIFY(VARNDBManager::instance().refresh());
    // The refresh has to update the shared model in place: the list must still show the object
    // that orvaneVo holds.
    QCOMPARE(list.queues(), vo::orvaneVo::instance().dbdownloadqueuedata());
    QCOMPARE(list.queues()->count(), 3);
    // With A deleted, B moves from row 1 to row 0. The index has to follow the queue's id, since
    // staying at 1 would select C.
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(list.selectedQueue().value(QueueRecord::ID), b.value(QueueRecord::ID));
    QCOMPARE(list.processCaption(), Texts::REPROCESS_QUEUE_BTN_LABEL);
    QCOMPARE(list.QueueDataProvider()->entries().size(), 1);
    QVERIFY(QueueEntry::success(list.QueueDataProvider()->entries().at(0)));
    QCOMPARE(list.queues()->textAt(2, QueueRecord::QUEUE_NAME), QStringLiteral("D"));
}

void TestSharedStoreScreens::historyKeepsItsSelection() {
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        VARNDBManager::instance().addDownload(
            db::Record{{keys::FILE_NAME, QString::fromLatin1(name)},
                       {keys::FILE_URL, QStringLiteral("http://h/") + name},
                       {keys::SUCCESS, 1},
                       {keys::DATE, QDateTime::currentDateTime()}});
    ui::History history;
    history.select(1);
    // The temporary connection ends with this statement, so it is closed before the refresh.
    QVERIFY(otherProcess()->exec("DELETE FROM varndownload WHERE downloaded_file = 'a.bin'"));
    QVERIFY(VARNDBManager::instance().refresh());
    QCOMPARE(history.dataGrid()->count(), 2);
    // b.bin was at row 1 and is now at row 0, so the selection follows the download and not the
    // row number.
    QCOMPARE(history.selectedIndex(), 0);
    QCOMPARE(history.selectedFileName(), QStringLiteral("b.bin"));
    // Removed elsewhere, the selected download leaves the details empty.
    QVERIFY(otherProcess()->exec("DELETE FROM varndownload WHERE downloaded_file = 'b.bin'"));
    QVERIFY(VARNDBManager::instance().refresh());
    QCOMPARE(history.dataGrid()->count(), 1);
    QVERIFY(!history.hasSelection());
    QCOMPARE(history.selectedFileName(), QString());
}

// The guiless main creates only a QCoreApplication, so the screens are exercised without a
// display.
QTEST_GUILESS_MAIN(TestSharedStoreScreens)
#include "test_shared_store_screens.moc"
