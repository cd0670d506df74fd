// The application tables on a real SQLCipher file in temporary folders, with real restarts: the
// layer is shut down and the shared state released, then the tables are opened again.
#include "tables/VARNDBManager.h"

#include "platform/VarnError.h"
#include "support/TestFiles.h"
#include "tables/StatementText.h"
#include "tables/StoreWatcher.h"
#include "tables/TableLayout.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/events/DBEventDispatcher.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using varn::StatementText;
using varn::VARNDBManager;
using varn::VarnError;
using varn::db::dataBaseManager;
using varn::db::DBEventDispatcher;
using varn::db::DBEvents;
using varn::db::Record;
using varn::db::TableListModel;
using varn::vo::orvaneVo;
using varn::vo::QueueEntry;
using varn::vo::QueueRecord;

namespace {

// Start of all URLs built here. nameOf() cuts off as many characters as this has to get the name
// back, so a URL made for addTo() has to begin with it.
const QString kHost = QStringLiteral("http://127.0.0.1:8080/");

VARNDBManager& manager() {
    return VARNDBManager::instance();
}

// The list the application shows for a table. restart() releases the state that holds these lists,
// so a pointer from before a restart must not be used after it; call this again.
TableListModel* rowsOf(int tableIndex) {
    orvaneVo& state = orvaneVo::instance();
    switch (tableIndex) {
    case VARNDBManager::DOWNLOAD_TABLE_INDEX:
        return state.dbdata();
    case VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX:
        return state.dbprogressdata();
    default:
        return state.dbdownloadqueuedata();
    }
}

// Uses the keys a finished download is reported with, not the column names: addDownload() stores
// fileName as downloaded_file and fileURL as download_url.
Record fileInfo(const QString& name, const QDateTime& date = QDateTime::currentDateTime()) {
    return Record{{"fileName", name}, {"fileURL", kHost + name}, {"success", 1}, {"date", date}};
}

// A saved download as the engine hands it over: one entry per chunk naming its chunk file.
Record savedDownload(const QString& uri, int chunks) {
    // The chunks lie beside uri and maxChunks under their positions as text, "0", "1" and so on.
    // Chunk 1 of x.bin covers the bytes 1000-1999, is not finished (even positions are) and names
    // the file x.bin.part1.
    Record saved{{"uri", uri}, {"maxChunks", chunks}};
    for (int i = 0; i < chunks; ++i)
        saved.set(QString::number(i),
                  Record{{"downloadStatus", i % 2 == 0},
                         {"fromByte", qlonglong(i) * 1000},
                         {"toByte", qlonglong(i) * 1000 + 999},
                         {"bytes", uri.section('/', -1) + ".part" + QString::number(i)}}
                      .toVariant());
    return saved;
}

// The record that links a saved download to its queue. A queueId of 0 is used where no queue is
// involved.
Record progress(const QVariant& queueId, const Record& saved,
                const QDateTime& lastDate = QDateTime::currentDateTime()) {
    return Record{
        {"queueId", queueId}, {"chunckObject", saved.toVariant()}, {"lastDate", lastDate}};
}

// The queue's map of entries by position. It dereferences the result without a check, so the queue
// has to hold a record in queue_url.
Record entryMap(const Record& queue) {
    return *Record::fromVariant(queue.value(QueueRecord::QUEUE_URL));
}

// A row of each table, told apart by `name`.
void addTo(int tableIndex, const QString& name) {
    if (tableIndex == VARNDBManager::DOWNLOAD_TABLE_INDEX)
        manager().addDownload(fileInfo(name));
    else if (tableIndex == VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)
        manager().addProgress(progress(0, savedDownload(kHost + name, 2)));
    else
        manager().addQueue(QueueRecord::make(name, {kHost + name}));
}

// The reverse of addTo(): finds the name in a row of any of the tables.
QString nameOf(int tableIndex, const Record& row) {
    if (tableIndex == VARNDBManager::DOWNLOAD_TABLE_INDEX)
        return row.value("downloaded_file").toString();
    if (tableIndex == VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)
        return Record::fromVariant(row.value("chunckObject"))
            ->value("uri")
            .toString()
            .mid(kHost.size());
    return row.value(QueueRecord::QUEUE_NAME).toString();
}

QStringList namesIn(int tableIndex) {
    QStringList names;
    for (const Record& row : rowsOf(tableIndex)->rows())
        names << nameOf(tableIndex, row);
    return names;
}

// The done marks by position, whatever order the entries have inside queue_url.
QList<bool> entrySuccess(const Record& queue) {
    QList<bool> done;
    for (const Record& entry : QueueRecord::entries(queue))
        done << QueueEntry::success(entry);
    return done;
}

} // namespace

// Each test, and each data row, gets its own folders and its own database. A typical test changes
// something, checks the list in memory, calls restart() and checks what was read back from the
// file.
class TestVARNDBManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartCreatesTheThreeTables();
    void oneManagerPerProcess();
    void statementTextsDropTheByteOrderMark();
    void addDownloadStoresANewHistoryRecord();
    void deleteRemovesTheRowById_data();
    void deleteRemovesTheRowById();
    void dropEmptiesTheListAtOnceAndTheTableReturns_data();
    void dropEmptiesTheListAtOnceAndTheTableReturns();
    void setQueueObjectStatusMarksTheEntryOfTheSavedDownload_data();
    void setQueueObjectStatusMarksTheEntryOfTheSavedDownload();
    void queuesAreWrittenAsNewRecordsSharingTheirEntries();
    void progressRecordsSurviveARestart();
    void updateProgressReplacesTheSavedDownload();
    void badRecordsAreRefusedAndStoreNothing_data();
    void badRecordsAreRefusedAndStoreNothing();
    void failedStartCanBeRetried();
    void filesCarryTheLayoutVersion_data();
    void filesCarryTheLayoutVersion();
    void queueRemovedElsewhereIsNeitherUpdatedNorMarked();
    void markingKeepsTheMarksOfAnotherProcess();
    void anEntryMarkedDoneLeavesTheRecordAsItWas();
    void aFileOfLayoutOneKeepsItsQueuesAndTakesMarks();
    void watcherFollowsAnotherProcess();

private:
    // Not part of init(), because some tests need to look at the folder or prepare the file before
    // the database is opened.
    void start() { manager().initDB(); }
    // Stands for ending the program and starting it again: what is listed afterwards can come from
    // nowhere but the file.
    void restart();
    void stopLayer();

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owner of the two event listeners. A new one is made in init() and destroyed in cleanup(), so
    // no listener is carried from one test to the next.
    std::unique_ptr<QObject> m_listener;
    QList<int> m_writes;            // table index of every "dbupdatedone"
    QList<int> m_populatedListSize; // size of dbData of every "dbpopulated"
};

void TestVARNDBManager::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each variable's name serves as the name of its folder too, so a test finds the database
    // folder as VARN_HOME_DIR below m_dir.
    for (const char* name : {"VARN_HOME_DIR", "VARN_CONFIG_DIR", "VARN_DOCUMENTS_DIR"})
        qputenv(name, m_dir->filePath(QString::fromLatin1(name)).toLocal8Bit());
    // The installation's own generated password, as on a first start.
    qunsetenv("VARN_DB_PASSWORD");
    // The test object is shared by all tests, so the records of the previous one have to go.
    m_writes.clear();
    m_populatedListSize.clear();
    m_listener = std::make_unique<QObject>();
    auto& hub = DBEventDispatcher::getInstance();
    hub.addEventListener(DBEvents::DB_UPDATE_DONE, m_listener.get(),
                         [this](const DBEvents& e) { m_writes << e.dbTableIndex(); });
    hub.addEventListener(DBEvents::DB_POPULATED, m_listener.get(), [this](const DBEvents& e) {
        m_populatedListSize << int(e.dbData().size());
    });
}

// Also runs after a failed test. The database is closed and the shared state released before the
// manager goes, and the listener goes last, as its callbacks write into this object's lists.
void TestVARNDBManager::cleanup() {
    stopLayer();
    VARNDBManager::release();
    m_listener.reset();
}

// Closes the database and releases the lists but keeps the manager, so start() can open the file
// again with the same one.
void TestVARNDBManager::stopLayer() {
    dataBaseManager::shutdown();
    orvaneVo::release();
}

// Clears the recorded writes but not m_populatedListSize, so a test that counts starts has to
// clear that list itself.
void TestVARNDBManager::restart() {
    stopLayer();
    m_writes.clear();
    start();
}

void TestVARNDBManager::firstStartCreatesTheThreeTables() {
    const QString file = QDir(m_dir->filePath("VARN_HOME_DIR")).filePath("varnhistory.db");
    QCOMPARE(VARNDBManager::databaseFile(), file);
    QVERIFY(!QFile::exists(file));
    start();
    // A plain SQLite file begins with this text; an encrypted one does not. This shows that the
    // file is not stored in the clear.
    QVERIFY(!varn::test::readFile(file).startsWith("SQLite format 3"));
    const QList<QStringList> columns{
        {"id", "downloaded_file", "download_url", "download_success", "download_date"},
        {"id", "queueId", "chunckObject", "lastDate"},
        {"id", "queue_name", "queue_count", "queue_url", "queue_success", "queue_date"}};
    // The first pass looks at tables just created, the second at the same tables read from an
    // existing file; both have to look alike.
    for (int run = 0; run < 2; ++run) {
        // One start gives exactly one event, and it carries the lists of all three tables
        // together.
        QCOMPARE(m_populatedListSize, QList<int>{3});
        for (int table = 0; table < 3; ++table) {
            QCOMPARE(rowsOf(table)->count(), 0);
            QCOMPARE(rowsOf(table)->columns(), columns.at(table));
        }
        m_populatedListSize.clear();
        restart();
    }
}

void TestVARNDBManager::oneManagerPerProcess() {
    VARNDBManager& first = manager();
    try {
        // The constructor itself has to throw. The check after the block makes sure that the
        // failed attempt has not replaced the first manager.
        VARNDBManager second;
        QFAIL("a second manager was made");
    } catch (const VarnError& e) {
        QCOMPARE(e.message(), QStringLiteral("Singelton error"));
    }
    QCOMPARE(&manager(), &first);
}

void TestVARNDBManager::statementTextsDropTheByteOrderMark() {
    const QString statement = QStringLiteral("DELETE FROM varndownload WHERE id = :id");
    // A byte order mark in front of the text would become part of the statement, so the file with
    // the mark has to load as the same text as the one without.
    QCOMPARE(StatementText::load(":/test/sql/WITH_BYTE_ORDER_MARK_SQL.sql"), statement);
    QCOMPARE(StatementText::named("DELETE_ROW_DOWNLOAD_SQL"), statement);
    for (const char* table : {"DOWNLOAD", "DOWNLOAD_PROGRESS", "DOWNLOAD_QUE"})
        QCOMPARE(StatementText::named(QStringLiteral("POPULATE_%1_TABLE_SQL").arg(table)),
                 QString());
    try {
        StatementText::named("NO_SUCH_SQL");
        QFAIL("a missing statement text was read");
    } catch (const VarnError& e) {
        // The message has to name the full resource path, so that a text missing from the build
        // can be found.
        QVERIFY2(e.message().contains(":/tables/sql/NO_SUCH_SQL.sql"), qPrintable(e.message()));
    }
}

void TestVARNDBManager::addDownloadStoresANewHistoryRecord() {
    start();
    // The zone is a fixed offset of 3600 seconds, so the expected text ends in GMT+0100 on any
    // machine, whatever its own time zone.
    const QDateTime finished(QDate(2024, 2, 6), QTime(9, 5, 1), QTimeZone(3600));
    const Record info = fileInfo("My File.zip", finished);
    TableListModel* history = rowsOf(VARNDBManager::DOWNLOAD_TABLE_INDEX);
    manager().addDownload(info);

    // The caller's record must come out unchanged: no id and no column names added. The row in the
    // list is a different object, as checked below.
    QCOMPARE(info.keys(), (QStringList{"fileName", "fileURL", "success", "date"}));
    QCOMPARE(history->count(), 1);
    const Record row = history->at(0);
    QVERIFY(!row.sameObject(info));
    // The id is there right after the insert, without reading the table again, so the row can be
    // deleted or updated in the same run.
    QVERIFY(Record::integerValue(row.value("id")).has_value());
    QCOMPARE(row.value("download_date").toString(), "Tue Feb 6 09:05:01 GMT+0100 2024");
    QCOMPARE(m_writes, QList<int>{VARNDBManager::DOWNLOAD_TABLE_INDEX});

    restart();
    const Record stored = rowsOf(VARNDBManager::DOWNLOAD_TABLE_INDEX)->at(0);
    QCOMPARE(stored.keys(), (QStringList{"id", "downloaded_file", "download_url",
                                         "download_success", "download_date"}));
    // The id given out in memory has to be the one in the file; otherwise a later delete would hit
    // the wrong row or none.
    QVERIFY(Record::sameValue(stored.value("id"), row.value("id")));
    QCOMPARE(stored.value("downloaded_file").toString(), "My File.zip");
    QCOMPARE(stored.value("download_url").toString(), kHost + "My File.zip");
    QVERIFY(Record::sameValue(stored.value("download_success"), 1));
    QCOMPARE(stored.value("download_date").toString(), "Tue Feb 6 09:05:01 GMT+0100 2024");
}

void TestVARNDBManager::deleteRemovesTheRowById_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<bool>("idAsText");
    QTest::newRow("history") << VARNDBManager::DOWNLOAD_TABLE_INDEX << false;
    QTest::newRow("saved downloads") << VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX << false;
    QTest::newRow("queues") << VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX << false;
    // An id can arrive as text, "1" instead of 1, and has to find the same row.
    QTest::newRow("queues, id as decimal text") << VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX << true;
}

void TestVARNDBManager::deleteRemovesTheRowById() {
    QFETCH(int, table);
    QFETCH(bool, idAsText);
    start();
    addTo(table, "first");
    addTo(table, "second");
    // Taken from the listed row rather than assumed, so the test does not depend on how ids are
    // given out.
    const QVariant id = rowsOf(table)->at(0).value("id");
    // A record with nothing but the id is enough for a delete.
    const Record byId{{"id", idAsText ? QVariant(id.toString()) : id}};
    if (table == VARNDBManager::DOWNLOAD_TABLE_INDEX)
        manager().deleteDownloadData(byId);
    else if (table == VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)
        manager().deleteProgressData(byId);
    else
        manager().deleteQueue(byId);
    QCOMPARE(namesIn(table), QStringList{"second"});
    // Two inserts and one delete, each reported once for this table.
    QCOMPARE(m_writes.count(table), 3);
    restart();
    QCOMPARE(namesIn(table), QStringList{"second"});
}

void TestVARNDBManager::dropEmptiesTheListAtOnceAndTheTableReturns_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<bool>("insertBeforeRestart");
    // Three tables with two ways back each make six rows.
    for (int table = 0; table < 3; ++table) {
        const QByteArray name = QByteArray::number(table);
        QTest::newRow("table " + name + ", back at the next insert") << table << true;
        QTest::newRow("table " + name + ", back at the next start") << table << false;
    }
}

void TestVARNDBManager::dropEmptiesTheListAtOnceAndTheTableReturns() {
    QFETCH(int, table);
    QFETCH(bool, insertBeforeRestart);
    start();
    addTo(table, "old 1");
    addTo(table, "old 2");
    TableListModel* list = rowsOf(table);
    // The next table round the circle: 0 gives 1, 1 gives 2 and 2 gives 0. Its row shows that a
    // drop leaves the other tables alone.
    const int other = (table + 1) % 3;
    addTo(other, "kept");
    if (table == VARNDBManager::DOWNLOAD_TABLE_INDEX)
        manager().dropDownloadTable();
    else if (table == VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)
        manager().dropProgressTable();
    else
        manager().dropQueueTable();
    QCOMPARE(list->count(), 0);
    // The list is emptied, not replaced, so a view that holds the pointer stays connected to the
    // right object.
    QCOMPARE(rowsOf(table), list);
    QCOMPARE(m_writes.last(), table);

    if (insertBeforeRestart) {
        // No start lies between the drop and this insert, so the insert itself has to bring the
        // table back.
        addTo(table, "new");
        QCOMPARE(namesIn(table), QStringList{"new"});
        restart();
    } else {
        restart();
        // The start has to create the dropped table again, empty, without the old rows.
        QCOMPARE(rowsOf(table)->count(), 0);
        addTo(table, "new");
    }
    QCOMPARE(namesIn(table), QStringList{"new"});
    QCOMPARE(namesIn(other), QStringList{"kept"});
}

// In the rows that match, the saved download belongs to the entry at position 1. The queue as a
// whole becomes done when the others were done already: true, false, true turns into three times
// true.
void TestVARNDBManager::setQueueObjectStatusMarksTheEntryOfTheSavedDownload_data() {
    QTest::addColumn<QStringList>("keyOrder");   // order of the keys inside queue_url
    QTest::addColumn<QList<bool>>("doneBefore"); // by position
    QTest::addColumn<QString>("typedUrl");       // the URL at position 1, as typed
    QTest::addColumn<QString>("uri");            // the URL the saved download used
    QTest::addColumn<bool>("queueIdAsText");     // as the queue processor writes it
    QTest::addColumn<int>("idOffset");           // 0: the queue's own id
    QTest::addColumn<bool>("restartFirst");      // the queue read back from the file
    QTest::addColumn<int>("writes");
    QTest::addColumn<QList<bool>>("doneAfter");
    QTest::addColumn<bool>("queueSuccess");

    const QStringList inOrder{"0", "1", "2"};
    const QString plain = kHost + "b.zip";
    const QList<bool> othersDone{true, false, true};
    const QList<bool> allDone{true, true, true};
    QTest::newRow("the other two done")
        << inOrder << othersDone << plain << plain << false << 0 << true << 1 << allDone << true;
    QTest::newRow("the other two done, same run")
        << inOrder << othersDone << plain << plain << false << 0 << false << 1 << allDone << true;
    // Position 0 is still open, so the entry is marked but the queue is not.
    QTest::newRow("one other pending")
        << inOrder << QList<bool>{false, false, true} << plain << plain << false << 0 << true << 1
        << QList<bool>{false, true, true} << false;
    // The keys lie in the order 2, 0, 1. The entry has to be found by its key and not by its place
    // in the map.
    QTest::newRow("entries stored out of order")
        << QStringList{"2", "0", "1"} << othersDone << plain << plain << false << 0 << true << 1
        << allDone << true;
    QTest::newRow("queueId as decimal text")
        << inOrder << QList<bool>{false, false, false} << plain << plain << true << 0 << true << 1
        << QList<bool>{false, true, false} << false;
    // The queue keeps the address as typed, with %20, while the saved download has a space. Both
    // have to count as the same address.
    QTest::newRow("URL typed encoded")
        << inOrder << othersDone << kHost + "My%20File.zip" << kHost + "My File.zip" << true << 0
        << true << 1 << allDone << true;
    // An id 100 higher than the queue's own belongs to no queue: nothing is written and nothing is
    // marked.
    QTest::newRow("queueId matching nothing") << inOrder << othersDone << plain << plain << true
                                              << 100 << true << 0 << othersDone << false;
    QTest::newRow("URL matching nothing") << inOrder << othersDone << plain << kHost + "other.zip"
                                          << false << 0 << true << 0 << othersDone << false;
}

void TestVARNDBManager::setQueueObjectStatusMarksTheEntryOfTheSavedDownload() {
    QFETCH(QStringList, keyOrder);
    QFETCH(QList<bool>, doneBefore);
    QFETCH(QString, typedUrl);
    QFETCH(QString, uri);
    QFETCH(bool, queueIdAsText);
    QFETCH(int, idOffset);
    QFETCH(bool, restartFirst);
    QFETCH(int, writes);
    QFETCH(QList<bool>, doneAfter);
    QFETCH(bool, queueSuccess);
    start();
    // Another queue holding the same URL: only the queue named by queueId is touched.
    manager().addQueue(QueueRecord::make("other", {typedUrl}));
    // Just position 1 varies between the rows; the entries around it show whether a mark went to
    // the wrong place.
    const QStringList urls{kHost + "a.zip", typedUrl, kHost + "c.zip"};
    Record entries;
    // Adds the entries in the row's order, but takes address and mark by key, so the content is
    // the same whatever the order.
    for (const QString& key : keyOrder) {
        const Record entry = QueueEntry::make(key.toInt(), urls.at(key.toInt()));
        // A Record refers to shared data, so the mark can be set through a const one.
        QueueEntry::setSuccess(entry, doneBefore.at(key.toInt()));
        entries.set(key, entry.toVariant());
    }
    // Written out by hand, because this test needs its own key order and entries that are done
    // from the start.
    manager().addQueue(Record{{"queue_name", "three"},
                              {"queue_count", 3},
                              {"queue_url", entries.toVariant()},
                              {"queue_success", false},
                              {"queue_date", "Tue Feb 6 09:05:01 GMT+0100 2024"}});
    if (restartFirst)
        restart();
    TableListModel* queues = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX);
    // The queue named "other" was added first and has row 0, so the one under test is row 1.
    const Record queue = queues->at(1);
    const qint64 id = *Record::integerValue(queue.value("id")) + idOffset;
    const QVariant queueId = queueIdAsText ? QVariant(QString::number(id)) : QVariant(id);
    // Forgets the writes of the two inserts, so the count below covers the marking alone.
    m_writes.clear();

    manager().setQueueObjectStatus(progress(queueId, savedDownload(uri, 3)));
    QCOMPARE(m_writes.count(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX), writes);
    // The listed record is changed in place, so whoever holds it sees the mark; the next two
    // checks read through the record fetched before the call.
    QVERIFY(queues->at(1).sameObject(queue));
    QCOMPARE(entrySuccess(queue), doneAfter);
    QCOMPARE(queue.value("queue_success").toBool(), queueSuccess);
    // Holds the same address, but the saved download names another queueId, so its entry stays
    // open.
    QCOMPARE(entrySuccess(queues->at(0)), QList<bool>{false});

    // Repeats the checks on what the file holds, so a mark set just in memory would show.
    restart();
    const Record stored = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(1);
    QCOMPARE(entrySuccess(stored), doneAfter);
    QCOMPARE(stored.value("queue_success"), QVariant(queueSuccess));
    QCOMPARE(entrySuccess(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0)),
             QList<bool>{false});
}

void TestVARNDBManager::queuesAreWrittenAsNewRecordsSharingTheirEntries() {
    start();
    const Record made = QueueRecord::make("queue", {kHost + "1", kHost + "2"});
    manager().addQueue(made);
    // The id goes into the new listed record, not into the one the caller passed.
    QVERIFY(!made.contains("id"));
    TableListModel* queues = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX);
    const Record listed = queues->at(0);
    QVERIFY(!listed.sameObject(made));
    // The copy is shallow: the record is new but its map of entries is the same object, so a
    // change to an entry through one record shows in the other.
    QVERIFY(entryMap(listed).sameObject(entryMap(made)));

    // As a second launch request does: append to the stored record and write it back.
    QueueRecord::appendEntry(listed, kHost + "3");
    manager().updateQueue(listed);
    const Record written = queues->at(0);
    // An update puts a new record in the list as well. A record fetched earlier is then no longer
    // the listed one, though it still shares the entries.
    QVERIFY(!written.sameObject(listed));
    QVERIFY(entryMap(written).sameObject(entryMap(listed)));
    QCOMPARE(written.keys(), (QStringList{"id", "queue_name", "queue_count", "queue_url",
                                          "queue_success", "queue_date"}));
    QVERIFY(Record::sameValue(written.value("id"), listed.value("id")));

    restart();
    const Record stored = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    // appendEntry() has to raise the count along with the entries: two made at first plus one
    // appended.
    QVERIFY(Record::sameValue(stored.value("queue_count"), 3));
    QueueRecord::check(stored);
    QCOMPARE(QueueEntry::url(QueueRecord::entries(stored).at(2)), kHost + "3");
    QCOMPARE(stored.value("queue_success"), QVariant(false));
}

void TestVARNDBManager::progressRecordsSurviveARestart() {
    start();
    QVERIFY(!VARNDBManager::lastProgressRecord());
    // Eleven chunks bring in the key "10", which sorted as text would come before "2". A mix-up of
    // the two orders can show here.
    const Record first = savedDownload(kHost + "My File.zip", 11);
    const Record second = savedDownload(kHost + "other.bin", 2);
    // Ends in 123 ms, so a date cut to whole seconds on its way to the file would not match below.
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1707206701123);
    manager().addProgress(progress(0, first, saved));
    // This queueId is passed as text; after the restart it has to compare equal to the number 7.
    manager().addProgress(progress("7", second, saved));
    QVERIFY(VARNDBManager::lastProgressRecord()
                ->value("chunckObject")
                .value<Record>()
                .sameObject(second));

    restart();
    const TableListModel* rows = rowsOf(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX);
    QCOMPARE(rows->count(), 2);
    const Record r0 = rows->at(0);
    // Compares the types too, so a number that came back as text would fail.
    QVERIFY(Record::equalTyped(r0.value("chunckObject"), first.toVariant()));
    QVERIFY(Record::equalTyped(rows->at(1).value("chunckObject"), second.toVariant()));
    QVERIFY(Record::sameValue(r0.value("queueId"), 0));
    QVERIFY(Record::sameValue(rows->at(1).value("queueId"), 7));
    // The date goes in as a QDateTime and comes back as milliseconds since 1970.
    QVERIFY(Record::sameValue(r0.value("lastDate"), saved.toMSecsSinceEpoch()));
    QVERIFY(VARNDBManager::lastProgressRecord()->sameObject(rows->at(1)));

    QSet<QString> files;
    for (const Record& s : {first, second}) {
        for (const QString& key : s.positionKeys())
            files << s.value(key).value<Record>().value("bytes").toString();
    }
    // 11 files of the first download and 2 of the second, all with different names. Both saved
    // downloads have to be searched, not just the last one.
    QCOMPARE(files.size(), 13);
    QCOMPARE(VARNDBManager::savedChunkFiles(), files);
}

void TestVARNDBManager::updateProgressReplacesTheSavedDownload() {
    start();
    manager().addProgress(progress(0, savedDownload(kHost + "resumed.bin", 2)));
    manager().addProgress(progress("3", savedDownload(kHost + "other.bin", 2)));
    const Record resumed = rowsOf(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)->at(0);
    // The same address with four chunks in place of two, so old and new can be told apart after
    // the restart.
    const Record savedAgain = savedDownload(kHost + "resumed.bin", 4);
    const Record replacement{{"id", resumed.value("id")},
                             {"queueId", resumed.value("queueId")},
                             {"chunckObject", savedAgain.toVariant()},
                             {"lastDate", QDateTime::currentDateTime()}};
    manager().updateProgress(replacement);
    // Here the record passed in becomes the listed one itself, unlike updateQueue(), which lists a
    // new record.
    QVERIFY(rowsOf(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX)->at(0).sameObject(replacement));

    restart();
    const TableListModel* rows = rowsOf(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX);
    // Still two rows in the same order: the update must not add a row or move one.
    QCOMPARE(rows->count(), 2);
    QVERIFY(Record::equalTyped(rows->at(0).value("chunckObject"), savedAgain.toVariant()));
    QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX),
             (QStringList{"resumed.bin", "other.bin"}));
}

// Each record lacks one needed value or has it in the wrong type. The operation goes by name,
// because the test function picks the call from it.
void TestVARNDBManager::badRecordsAreRefusedAndStoreNothing_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Record>("record");
    const Record saved = savedDownload(kHost + "x.bin", 2);
    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("download without date")
        << "addDownload" << Record{{"fileName", "a"}, {"fileURL", kHost + "a"}, {"success", 1}};
    // The text looks just like a stored date, but the caller has to pass a QDateTime.
    QTest::newRow("download with a date as text")
        << "addDownload"
        << Record{{"fileName", "a"},
                  {"fileURL", kHost + "a"},
                  {"success", 1},
                  {"date", "Tue Feb 6 09:05:01 GMT+0100 2024"}};
    QTest::newRow("download without file name")
        << "addDownload" << Record{{"fileURL", kHost + "a"}, {"success", 1}, {"date", now}};
    QTest::newRow("progress without chunckObject")
        << "addProgress" << Record{{"queueId", 0}, {"lastDate", now}};
    QTest::newRow("progress with an empty chunckObject")
        << "addProgress" << Record{{"queueId", 0}, {"chunckObject", QVariant()}, {"lastDate", now}};
    // The JSON text of a valid saved download is refused as well; the value has to be a record.
    QTest::newRow("progress with chunckObject as text")
        << "addProgress"
        << Record{{"queueId", 0},
                  {"chunckObject", QString::fromUtf8(saved.toJson())},
                  {"lastDate", now}};
    QTest::newRow("progress with a chunckObject without uri")
        << "addProgress"
        << Record{{"queueId", 0},
                  {"chunckObject", Record{{"maxChunks", 2}}.toVariant()},
                  {"lastDate", now}};
    QTest::newRow("update of a progress record without chunckObject")
        << "updateProgress" << Record{{"queueId", 0}, {"lastDate", now}};
}

void TestVARNDBManager::badRecordsAreRefusedAndStoreNothing() {
    QFETCH(QString, operation);
    QFETCH(Record, record);
    start();
    addTo(VARNDBManager::DOWNLOAD_TABLE_INDEX, "kept");
    addTo(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX, "kept");
    // Kept for comparison, so that an update refused halfway, with the saved download already
    // changed, would be noticed.
    const QVariant keptSaved = rowsOf(1)->at(0).value("chunckObject");
    m_writes.clear();
    // The row's id is known only once the row is stored, so it cannot be in the data table. With
    // it the update points at an existing row, and the missing chunckObject is what is left to
    // refuse.
    if (operation == "updateProgress")
        record.set("id", rowsOf(1)->at(0).value("id"));
    try {
        if (operation == "addDownload")
            manager().addDownload(record);
        else if (operation == "addProgress")
            manager().addProgress(record);
        else
            manager().updateProgress(record);
        QFAIL("the record was accepted");
    } catch (const VarnError& e) {
        // The message has to name the database file, which tells the reader where the record was
        // meant to go.
        QVERIFY2(e.message().contains(VARNDBManager::databaseFile()), qPrintable(e.message()));
    }
    QCOMPARE(m_writes, QList<int>{});
    // The first pass checks the lists in memory, the second the same data read back from the file.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_TABLE_INDEX), QStringList{"kept"});
        QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX), QStringList{"kept"});
        QVERIFY(Record::equalTyped(rowsOf(1)->at(0).value("chunckObject"), keptSaved));
        restart();
    }
}

void TestVARNDBManager::failedStartCanBeRetried() {
    // Creates the folder and a valid file first, so the test can put other content in its place.
    start();
    stopLayer();
    const QString file = VARNDBManager::databaseFile();
    const QByteArray foreign = "somebody's notes, not a database\n";
    QVERIFY(QFile::remove(file));
    QVERIFY(varn::test::writeFile(file, foreign));
    m_populatedListSize.clear();
    try {
        start();
        QFAIL("a file that is not a database was opened");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
    // The failed start must leave the bytes of a file it cannot read as they were; they may be the
    // user's own.
    QCOMPARE(varn::test::readFile(file), foreign);
    // Without an open database no event may announce that the lists are filled.
    QCOMPARE(m_populatedListSize, QList<int>{});
    QCOMPARE(rowsOf(VARNDBManager::DOWNLOAD_TABLE_INDEX)->count(), 0);
    try {
        // After a failed start the manager still exists. A write then has to be refused with an
        // error, not dropped without a word.
        manager().addDownload(fileInfo("lost"));
        QFAIL("a download was added to a database that is not open");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }

    // The user moves the foreign file away; the next start makes a new database.
    QVERIFY(QFile::remove(file));
    // The same manager as before is used, so the failed attempt must not have left it in a state
    // that blocks a new one.
    start();
    QCOMPARE(m_populatedListSize, QList<int>{3});
    addTo(VARNDBManager::DOWNLOAD_TABLE_INDEX, "new");
    QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_TABLE_INDEX), QStringList{"new"});
}

void TestVARNDBManager::filesCarryTheLayoutVersion_data() {
    QTest::addColumn<int>("fileLayout"); // -1: first start
    QTest::addColumn<bool>("opens");
    QTest::newRow("first start") << -1 << true;
    QTest::newRow("file from before the version was kept") << 0 << true;
    QTest::newRow("file of layout 1") << 1 << true;
    // Taken from the constant, so the row stays one version ahead when the layout changes.
    QTest::newRow("file of a later build") << varn::TableLayout::VERSION + 1 << false;
}

void TestVARNDBManager::filesCarryTheLayoutVersion() {
    QFETCH(int, fileLayout);
    QFETCH(bool, opens);
    const QString file = VARNDBManager::databaseFile();
    const QByteArray key = VARNDBManager::DB_PWD().toUtf8();
    // Makes a file of today's layout with one row in it and then rewrites just its version number.
    // The database has to be closed first, and the temporary connection closes at the end of its
    // statement, before the start below.
    if (fileLayout >= 0) {
        start();
        addTo(VARNDBManager::DOWNLOAD_TABLE_INDEX, "kept");
        stopLayer();
        const QByteArray set = "PRAGMA user_version = " + QByteArray::number(fileLayout);
        QVERIFY(RawDatabase(file, key).exec(set.constData()));
    }
    try {
        start();
        QVERIFY2(opens, "a file of a later build was opened");
    } catch (const VarnError& e) {
        // For a newer file the message has to name the file and the reason; an error for an older
        // file fails the test here.
        QVERIFY2(!opens && e.message().contains(file) && e.message().contains("newer version"),
                 qPrintable(e.message()));
    }
    if (opens)
        QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_TABLE_INDEX),
                 fileLayout >= 0 ? QStringList{"kept"} : QStringList{});
    // Closes the application's connection, if there is one, before the version is read directly
    // from the file.
    stopLayer();
    // A file that was opened now carries the current version, whichever it had before. A refused
    // one keeps its number, so the build that wrote it can still use it.
    QCOMPARE(RawDatabase(file, key).scalar("PRAGMA user_version"),
             QVariant(opens ? varn::TableLayout::VERSION : fileLayout));
}

namespace {

// Another process's connection to the app's file, as varn-cli has.
std::unique_ptr<RawDatabase> otherProcess() {
    // Each call opens a new connection with the application's key. Used as a temporary, it closes
    // at the end of the statement; a test that needs it longer has to keep the pointer.
    return std::make_unique<RawDatabase>(VARNDBManager::databaseFile(),
                                         VARNDBManager::DB_PWD().toUtf8());
}

// Makes a SQL text literal by doubling the single quotes inside: it's becomes 'it''s'. It works on
// a copy, because replace() changes the array it is called on.
QByteArray sqlText(const QByteArray& text) {
    QByteArray quoted = text;
    return "'" + quoted.replace("'", "''") + "'";
}

} // namespace

// varn-cli removed the queue the app still lists: the app's write neither fails silently nor
// makes the queue again, and a download of it that finishes marks nothing.
void TestVARNDBManager::queueRemovedElsewhereIsNeitherUpdatedNorMarked() {
    start();
    TableListModel* queues = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX);
    manager().addQueue(QueueRecord::make("films", {kHost + "a.mp4", kHost + "b.mp4"}));
    manager().addQueue(QueueRecord::make("music", {kHost + "c.ogg"}));
    const Record films = queues->at(0);
    const Record music = queues->at(1);
    // Removes both queues behind the application's back; its list still shows them.
    QVERIFY(otherProcess()->exec("DELETE FROM varndownloadQue"));
    m_writes.clear();
    try {
        // The error has to be this type and name the queue and its id. Finding no row to update
        // must not end in a new insert.
        manager().updateQueue(films);
        QFAIL("updating a removed queue did not fail");
    } catch (const varn::db::MissingRowError& e) {
        QVERIFY2(e.message().contains("\"films\" (id 1) is no longer stored") &&
                     e.message().contains(VARNDBManager::databaseFile()),
                 qPrintable(e.message()));
    }
    // Just the queue that was found missing leaves the list. "music" is gone from the file too,
    // but nothing has touched it yet.
    QCOMPARE(namesIn(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX), QStringList{"music"});
    // Unlike updateQueue(), this call does not throw for a missing queue. It takes the queue off
    // the list and leaves the entry unmarked.
    manager().setQueueObjectStatus(progress(music.value("id"), savedDownload(kHost + "c.ogg", 2)));
    QCOMPARE(queues->count(), 0);
    QCOMPARE(entrySuccess(music), QList<bool>{false});
    // Makes sure that neither call wrote a queue back into the file.
    restart();
    QCOMPARE(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->count(), 0);
}

// varn-cli marked the first entry done while the app listed the queue as it was: the app's
// download of the second entry marks it on the queue as stored, so both are done.
void TestVARNDBManager::markingKeepsTheMarksOfAnotherProcess() {
    start();
    manager().addQueue(QueueRecord::make("two", {kHost + "a.bin", kHost + "b.bin"}));
    const Record listed = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    Record entries;
    for (const Record& entry : QueueRecord::entries(listed)) {
        // Marks a copy, because the entry itself is shared with the listed record, which has to
        // stay unaware of the other process's mark.
        const Record copy = entry.shallowCopy();
        QueueEntry::setSuccess(copy, QueueEntry::url(copy) == kHost + "a.bin");
        // The number of entries so far serves as the next key: 0 for the first, 1 for the second.
        entries.set(QString::number(entries.size()), copy.toVariant());
    }
    // The first row of a new table has id 1. The app does not learn of this change before the next
    // call.
    QVERIFY(otherProcess()->exec(
        "UPDATE varndownloadQue SET queue_url = " + sqlText(entries.toJson()) + " WHERE id = 1"));
    manager().setQueueObjectStatus(progress(1, savedDownload(kHost + "b.bin", 2)));
    const Record now = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    // Writing the listed queue as it was would have lost the mark on a.bin; both can be done only
    // if the stored state was read first.
    QCOMPARE(entrySuccess(now), (QList<bool>{true, true}));
    QVERIFY(now.value(QueueRecord::QUEUE_SUCCESS).toBool());
    restart();
    const Record stored = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    QCOMPARE(entrySuccess(stored), (QList<bool>{true, true}));
    QCOMPARE(stored.value(QueueRecord::QUEUE_SUCCESS), QVariant(true));
}

namespace {

// Reads the text as it lies in the file, without the marks the application adds when it loads a
// queue.
const char* const kQueueUrlOfFirst = "SELECT queue_url FROM varndownloadQue WHERE id = 1";

} // namespace

// A mark costs one small row, whatever the queue's length: the record's stored text stays as
// it was, the listed queue is reported changed, and every read of the file (a restart, as the
// next process) finds the entry done. A mark names its entry by position and URL: one that no
// longer fits the record marks nothing. Writing the record takes the marks into it; a queue
// removed meanwhile is not marked.
void TestVARNDBManager::anEntryMarkedDoneLeavesTheRecordAsItWas() {
    start();
    manager().addQueue(QueueRecord::make("three", {kHost + "a", kHost + "b", kHost + "c"}));
    const auto raw = otherProcess();
    const QVariant stored = raw->scalar(kQueueUrlOfFirst);
    m_writes.clear();
    // Marks b, the entry at position 1.
    manager().markQueueEntryDone(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0), 1);
    QCOMPARE(m_writes, QList<int>{VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX});
    QCOMPARE(raw->scalar(kQueueUrlOfFirst), stored);
    // The position exists in queue 1 but the address is not that of its entry c. After the restart
    // entry 2 has to be open still.
    QVERIFY(raw->exec("INSERT INTO varnQueueMarks VALUES (1, 2, 'http://elsewhere/c')"));
    restart();
    Record listed = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    QCOMPARE(entrySuccess(listed), (QList<bool>{false, true, false}));

    manager().updateQueue(listed);
    // Writing the record clears both marks, the valid one as well as the one that matched nothing.
    QCOMPARE(raw->scalar("SELECT count(*) FROM varnQueueMarks"), QVariant(0));
    QVERIFY(raw->scalar(kQueueUrlOfFirst) != stored);
    restart();
    listed = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    // With the table of marks empty, the done state of b can come just from the record's own text.
    QCOMPARE(entrySuccess(listed), (QList<bool>{false, true, false}));

    QVERIFY(raw->exec("DELETE FROM varndownloadQue"));
    try {
        manager().markQueueEntryDone(listed, 2);
        QFAIL("a removed queue was marked");
    } catch (const varn::db::MissingRowError& e) {
        QVERIFY2(e.message().contains("\"three\" (id 1) is no longer stored"),
                 qPrintable(e.message()));
    }
    // The refused call must not leave a mark behind, where it could later apply to a new queue
    // that gets the same id.
    QCOMPARE(raw->scalar("SELECT count(*) FROM varnQueueMarks"), QVariant(0));
    QCOMPARE(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->count(), 0);
}

// A file of the layout before the marks: its queues load as they were, the file is brought to
// today's layout, and its queues take marks that the next start finds.
void TestVARNDBManager::aFileOfLayoutOneKeepsItsQueuesAndTakesMarks() {
    start();
    manager().addQueue(QueueRecord::make("old", {kHost + "a", kHost + "b", kHost + "c"}));
    // Sets the mark on the listed entry itself and then writes the whole record, so it ends up in
    // the text of queue_url, where a file without a table of marks has it.
    QueueEntry::setSuccess(
        QueueRecord::entries(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0)).at(0), true);
    manager().updateQueue(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0));
    stopLayer();
    {
        // Lives in a block of its own, so this connection is closed before the application opens
        // the file again.
        const auto raw = otherProcess();
        // Takes today's file back to layout 1 by removing the table of marks and the triggers and
        // setting the version number. A later layout that adds more has to be undone here too.
        for (const char* sql :
             {"DROP TRIGGER varnQueueMarksOnWrite", "DROP TRIGGER varnQueueMarksOnInsert",
              "DROP TRIGGER varnQueueMarksOnDelete", "DROP TABLE varnQueueMarks",
              "PRAGMA user_version = 1"})
            QVERIFY2(raw->exec(sql), sql);
    }
    start();
    const Record old = rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0);
    // The mark on the first entry has to survive the change of layout.
    QCOMPARE(entrySuccess(old), (QList<bool>{true, false, false}));
    QCOMPARE(otherProcess()->scalar("PRAGMA user_version"), QVariant(varn::TableLayout::VERSION));
    manager().markQueueEntryDone(old, 2);
    restart();
    // The first mark comes from the record's text and the third from the new table; reading has to
    // bring the two together.
    QCOMPARE(entrySuccess(rowsOf(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX)->at(0)),
             (QList<bool>{true, false, true}));
}

// The app's watcher: a row another process writes shows within a few periods, with no call of
// the app; while nothing changes, its checks read no table.
void TestVARNDBManager::watcherFollowsAnotherProcess() {
    start();
    addTo(VARNDBManager::DOWNLOAD_TABLE_INDEX, "mine.bin");
    varn::StoreWatcher watcher(std::chrono::milliseconds(50));
    QSignalSpy checks(&watcher, &varn::StoreWatcher::checked);
    // Waits for several checks instead of a fixed time, so the test holds on a slow machine too.
    QTRY_VERIFY_WITH_TIMEOUT(checks.size() >= 3, 10000);
    // The app's own insert of mine.bin must not count as a change from outside.
    QCOMPARE(dataBaseManager::instance().refreshReads(), 0);
    // The signal carries true when a check found a change, so none of the checks so far may have
    // sent it.
    QVERIFY(!checks.contains(QVariantList{true}));
    QVERIFY(otherProcess()->exec(
        "INSERT INTO varndownload (downloaded_file, download_url, download_success, "
        "download_date) VALUES ('theirs.bin', 'http://h/theirs.bin', '1', 'd')"));
    // No call of the application lies between the insert and this wait; the watcher alone has to
    // bring in the row.
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(VARNDBManager::DOWNLOAD_TABLE_INDEX),
                              (QStringList{"mine.bin", "theirs.bin"}), 10000);
    // One change costs one read, however many checks ran while waiting.
    QCOMPARE(dataBaseManager::instance().refreshReads(), 1);
    // Drops the earlier signals, so the next wait needs three checks made after the change was
    // taken in. The read count must then still be 1.
    checks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(checks.size() >= 3, 10000);
    QCOMPARE(dataBaseManager::instance().refreshReads(), 1);
}

QTEST_GUILESS_MAIN(TestVARNDBManager)
#include "test_VARNDBManager.moc"
