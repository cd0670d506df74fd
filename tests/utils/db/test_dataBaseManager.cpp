/*
 * Runs the database layer against real encrypted files in a temporary directory and checks its
 * lists, its notifications and what reaches the disk. start() attaches a listener and opens the
 * file; the populated event hands over the lists that list() then serves, and each later event is
 * recorded with the row counts of that moment. restart() closes and loads again, which shows what
 * was really stored. A RawDatabase opened on the same path plays another process or looks into the
 * file behind the layer's back.
 */
#include "RawDatabase.h"
#include "TestTables.h"
#include "platform/VarnError.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/events/DBEventDispatcher.h"
#include "utils/db/vo/TableListModel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>

using varn::VarnError;
using varn::db::dataBaseManager;
using varn::db::DBEventDispatcher;
using varn::db::DBEvents;
using varn::db::Record;
using varn::db::TableListModel;
using namespace testtables;

namespace {

const QString kFile = QStringLiteral("varnhistory.db");
const QString kPassword = QStringLiteral("k3y-for-tests-16");

// What a listener saw: the notification and the row counts of all lists at that moment.
struct Seen {
    QString type;
    int tableIndex;
    QList<int> counts;
};

// A file that cannot be opened gives an empty array, which no real digest equals.
QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Tells a file left alone from one replaced by another with the same bytes, which a digest cannot
// do. Gives 0 when stat fails.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

// Holds values whose type or size is easily lost in storage: 2.0 as a double, "007" as text, and
// offsets beyond 32 bits. Chunk 6 starts at 2,400,000,000, above the largest int, hence the cast
// to qlonglong before multiplying. Twelve chunks also give the keys "10" and "11", which sort
// before "2" as text.
Record savedDownload() {
    Record chunks;
    for (int i = 0; i < 12; ++i)
        chunks.set(QString::number(i), Record{{"fromByte", qlonglong(i) * 400000000},
                                              {"toByte", qlonglong(i + 1) * 400000000 - 1},
                                              {"bytesLength", 0},
                                              {"complete", i % 2 == 0},
                                              {"tempFile", "/chunks/part " + QString::number(i)}}
                                           .toVariant());
    return Record{{"uri", "http://127.0.0.1/f%20x.bin"},
                  {"maxChunks", 12},
                  {"ratio", 0.5},
                  {"whole", 2.0},
                  {"name", "007"},
                  {"chunks", chunks.toVariant()}};
}

// The entries hang under text keys from "0", while their ids count from 1.
Record queueRecord(const QString& name, int entries) {
    Record urls;
    for (int i = 0; i < entries; ++i)
        urls.set(QString::number(i), Record{{"id", i + 1},
                                            {"url", "http://127.0.0.1/" + QString::number(i)},
                                            {"success", false},
                                            {"date", "Tue Feb 6 09:05:01 GMT+0100 2024"}}
                                         .toVariant());
    return Record{{"queue_name", name},
                  {"queue_count", entries},
                  {"queue_url", urls.toVariant()},
                  {"queue_success", false},
                  {"queue_date", "Tue Feb 6 09:05:01 GMT+0100 2024"}};
}

} // namespace

class DataBaseManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartCreatesAnEncryptedFileWithEveryTable();
    void zeroByteFileIsANewFile();
    void rowsSurviveARestartWithTheirTypes();
    void insertGivesTheRecordItsIdAndAppendsTheVeryRecord();
    void updateAndDeleteFindTheRowByValue_data();
    void updateAndDeleteFindTheRowByValue();
    void twoUpdatesInARowRunInOrder();
    void droppedTableIsCreatedAgain();
    void badRecordsFailBeforeTheStatement_data();
    void badRecordsFailBeforeTheStatement();
    void failedStatementsKeepTheirListChangesOnly_data();
    void failedStatementsKeepTheirListChangesOnly();
    void refusesFilesItCannotRead_data();
    void refusesFilesItCannotRead();
    void layoutVersionIsKeptAndOlderFilesUpgraded_data();
    void layoutVersionIsKeptAndOlderFilesUpgraded();
    void refusesNewerLayoutsAndFailedUpgrades_data();
    void refusesNewerLayoutsAndFailedUpgrades();
    void deletedFileIsNotCreatedAgain();
    void twoProcessesShareTheFile();
    void refreshFollowsAnotherConnection();
    void refreshReadsNothingWhileTheFileIsUnchanged();
    void updateOfARowRemovedElsewhereFails();
    void aRowIsReadAsAnotherConnectionLeftIt();
    void journalSwitchWaitsForAnotherWriter();
    void rowOperationTiming();

private:
    QString path() const { return m_dir->filePath(kFile); }
    void start(const QString& password = kPassword);
    void restart();
    TableListModel& list(int tableIndex) const;
    void makeFileWithRows(const QString& password, int rows);
    void makeFileOfLayout(int version);
    // Layout 3; each step records its version in the file's table "steps" and in m_stepsRun.
    void useLayoutThree(int failingStep = -1);

    // A new directory for each test and data row; assigning it in init() deletes the previous one
    // with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The context object of the hub listeners. Destroying it detaches them, so no listener
    // outlives the test whose members it writes to.
    std::unique_ptr<QObject> m_listener;
    QList<Seen> m_seen;
    // Not owned: the pointers come from the latest populated event, so list() is usable only after
    // a start() that succeeded.
    QList<TableListModel*> m_lists;
    // Handed to the manager by start(), together with the step function below. Both stay at "no
    // layout" unless useLayoutThree() ran first.
    int m_layoutVersion = 0;
    varn::db::SchemaUpgrade m_upgrade;
    // The version each upgrade step started from, in the order the layer asked for the steps.
    QList<int> m_stepsRun;
};

void DataBaseManagerTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_seen.clear();
    m_lists.clear();
    m_layoutVersion = 0;
    m_upgrade = nullptr;
    m_stepsRun.clear();
}

// The listener goes first, so nothing sent during shutdown is recorded. Several tests call this
// themselves to release the file, after which Qt Test calls it once more, so a second run must do
// no harm.
void DataBaseManagerTest::cleanup() {
    m_listener.reset();
    dataBaseManager::shutdown();
}

// The order matters: the listener must be attached and the layout version set before
// openDatabase(), because the populated event is sent, and upgrades run, during that call. An
// error from opening passes through to the caller.
void DataBaseManagerTest::start(const QString& password) {
    configure(m_dir->path(), kFile, password);
    m_listener = std::make_unique<QObject>();
    auto record = [this](const DBEvents& e) {
        // Only the populated event renews the list pointers; the counts are taken from the event
        // itself, so they show the lists as they were when it arrived.
        if (e.type() == DBEvents::DB_POPULATED)
            m_lists = e.dbData();
        QList<int> counts;
        for (TableListModel* l : e.dbData())
            counts.append(l->count());
        m_seen.append({e.type(), e.dbTableIndex(), counts});
    };
    auto& hub = DBEventDispatcher::getInstance();
    hub.addEventListener(DBEvents::DB_POPULATED, m_listener.get(), record);
    hub.addEventListener(DBEvents::DB_UPDATE_DONE, m_listener.get(), record);
    dataBaseManager::instance().setSchemaVersion(m_layoutVersion, m_upgrade);
    dataBaseManager::instance().openDatabase();
}

// Clears the recorded events between closing and opening, so index 0 of m_seen is the populated
// event of the new start. It opens with the default password and keeps the layout settings.
void DataBaseManagerTest::restart() {
    cleanup();
    m_seen.clear();
    start();
}

TableListModel& DataBaseManagerTest::list(int tableIndex) const {
    return *m_lists.at(tableIndex);
}

// Each row has a file name of 200 characters, so 60 rows hold at least 12,000 bytes and spread
// over many pages of 1024. The file is closed and the events are cleared on return, leaving the
// test to begin with its own start().
void DataBaseManagerTest::makeFileWithRows(const QString& password, int rows) {
    start(password);
    for (int i = 0; i < rows; ++i)
        dataBaseManager::instance().insertInfo(historyRecord(QString(200, QChar(u'a' + i % 26))),
                                               kHistory);
    cleanup();
    m_seen.clear();
}

// Call this before useLayoutThree(): it creates the file through start(), which would otherwise
// apply layout 3 and its steps already. The version is then stamped by a raw connection once the
// layer has let go of the file.
void DataBaseManagerTest::makeFileOfLayout(int version) {
    makeFileWithRows(kPassword, 2);
    RawDatabase raw(path(), kPassword.toUtf8());
    QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData()));
}

// Each call of the function gets the version it upgrades from and returns the SQL for one step. A
// file of layout 1 thus leads to calls with 1 and 2. The failing step names a table that does not
// exist; the default of -1 matches no version, so no step fails.
void DataBaseManagerTest::useLayoutThree(int failingStep) {
    m_layoutVersion = 3;
    m_upgrade = [this, failingStep](int from) {
        m_stepsRun.append(from);
        if (from == failingStep)
            return QStringLiteral("INSERT INTO no_such_table VALUES (1)");
        // Any step can be the first to run, depending on the file's version, so each one creates
        // the table if needed.
        return QStringLiteral("CREATE TABLE IF NOT EXISTS steps (version int); "
                              "INSERT INTO steps VALUES (%1)")
            .arg(from);
    };
}

void DataBaseManagerTest::firstStartCreatesAnEncryptedFileWithEveryTable() {
    QVERIFY(!QFile::exists(path()));
    start();
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).type, DBEvents::DB_POPULATED);
    QCOMPARE(m_seen.at(0).counts, (QList<int>{0, 0, 0}));
    QCOMPARE(list(kQueue).columns(), (QStringList{"id", "queue_name", "queue_count", "queue_url",
                                                  "queue_success", "queue_date"}));
    dataBaseManager::instance().insertInfo(historyRecord("a"), kHistory);
    cleanup();

    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with this text, so its absence shows that the header is
    // encrypted too.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    RawDatabase raw(path(), kPassword.toUtf8());
    // Page size and auto-vacuum mode belong to the file from its creation, so a raw connection can
    // read back what the layer chose.
    QCOMPARE(raw.scalar("PRAGMA page_size"), QVariant(1024));
    QCOMPARE(raw.scalar("PRAGMA auto_vacuum"), QVariant(0));
    // The name pattern keeps out tables the engine adds for itself, such as sqlite_sequence.
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE "
                        "'varndownload%'"),
             QVariant(3));
}

// An empty file holds nothing that could be lost, so it is filled like a missing one and not
// refused as unreadable. The restart proves that it was properly keyed as well.
void DataBaseManagerTest::zeroByteFileIsANewFile() {
    QFile empty(path());
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    start();
    QCOMPARE(m_seen.at(0).counts, (QList<int>{0, 0, 0}));
    dataBaseManager::instance().insertInfo(historyRecord("a"), kHistory);
    restart();
    QCOMPARE(list(kHistory).count(), 1);
}

void DataBaseManagerTest::rowsSurviveARestartWithTheirTypes() {
    start();
    auto& db = dataBaseManager::instance();
    // The 123 milliseconds would vanish if the date were stored in whole seconds.
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1700000000123);
    const Record chunckObject = savedDownload();
    const Record queue = queueRecord("three", 3);
    db.insertInfo(historyRecord("007"), kHistory);
    db.insertInfo(
        Record{{"queueId", 0}, {"chunckObject", chunckObject.toVariant()}, {"lastDate", saved}},
        kProgress);
    db.insertInfo(queue, kQueue);
    // Here the structured value is a plain QVariantMap, where the row before passed a Record; each
    // must come back in the form it was given.
    db.insertInfo(Record{{"queue_name", "map"},
                         {"queue_count", "1"},
                         {"queue_url", QVariantMap{{"0", QVariantMap{{"success", true}}}}},
                         {"queue_success", true},
                         {"queue_date", ""}},
                  kQueue);
    restart();

    const Record history = list(kHistory).at(0);
    QCOMPARE(history.value("id"), QVariant(1));
    QCOMPARE(history.value("downloaded_file"), QVariant("007"));
    QVERIFY(Record::sameValue(history.value("download_success"), 1));
    const Record progress = list(kProgress).at(0);
    QVERIFY(Record::equalTyped(progress.value("chunckObject"), chunckObject.toVariant()));
    QVERIFY(Record::sameValue(progress.value("lastDate"), saved));
    QVERIFY(Record::sameValue(progress.value("queueId"), 0));
    const Record back = list(kQueue).at(0);
    QCOMPARE(back.keys(), (QStringList{"id", "queue_name", "queue_count", "queue_url",
                                       "queue_success", "queue_date"}));
    QVERIFY(Record::equalTyped(back.value("queue_url"), queue.value("queue_url")));
    QCOMPARE(back.value("queue_success"), QVariant(false));
    // The count went in as the number 3 and comes back as text, so code that compares loaded
    // values needs sameValue, as in the next check, and not plain equality.
    QCOMPARE(back.value("queue_count"), QVariant("3"));
    QVERIFY(Record::sameValue(back.value("queue_count"), 3));
    const Record map = list(kQueue).at(1);
    QCOMPARE(map.value("queue_url").typeId(), QMetaType::QVariantMap);
    QCOMPARE(map.value("queue_success"), QVariant(true));
}

void DataBaseManagerTest::insertGivesTheRecordItsIdAndAppendsTheVeryRecord() {
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    Record second = historyRecord("b");
    db.insertInfo(second, kHistory);
    // insertInfo writes the new id into the caller's own record, and the list then holds that same
    // object, so later edits through `second` would show in the list.
    QCOMPARE(second.value("id"), QVariant(2));
    QVERIFY(list(kHistory).at(1).sameObject(second));
    // The list has changed when the notification arrives.
    QCOMPARE(m_seen.size(), 3);
    QCOMPARE(m_seen.at(2).type, DBEvents::DB_UPDATE_DONE);
    QCOMPARE(m_seen.at(2).tableIndex, kHistory);
    QCOMPARE(m_seen.at(2).counts, (QList<int>{2, 0, 0}));
}

void DataBaseManagerTest::updateAndDeleteFindTheRowByValue_data() {
    QTest::addColumn<bool>("isDelete");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<bool>("matches");
    QTest::newRow("update, id as number") << false << QVariant(2) << true;
    QTest::newRow("update, id as text") << false << QVariant("2") << true;
    QTest::newRow("update, id matches nothing") << false << QVariant(7) << false;
    // SQLite would convert the text "02" to 2 when comparing it with an integer column. This row
    // and the one with " 2" demand that the layer be stricter and find nothing.
    QTest::newRow("update, id not canonical") << false << QVariant("02") << false;
    QTest::newRow("delete, id as number") << true << QVariant(2) << true;
    QTest::newRow("delete, id as text") << true << QVariant("2") << true;
    QTest::newRow("delete, id matches nothing") << true << QVariant(7) << false;
    QTest::newRow("delete, id not canonical") << true << QVariant(" 2") << false;
}

void DataBaseManagerTest::updateAndDeleteFindTheRowByValue() {
    QFETCH(bool, isDelete);
    QFETCH(QVariant, id);
    QFETCH(bool, matches);
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    db.insertInfo(historyRecord("b"), kHistory);
    // Kept for the last check: when the id matched nothing, the reloaded row must still have this
    // record's file name.
    const Record before = list(kHistory).at(1);
    Record change = historyRecord("changed");
    change.set("id", id);
    if (isDelete) {
        db.deleteInfo(Record{{"id", id}}, kHistory);
    } else if (!matches) {
        // An update that finds no row in the file writes nothing and says so.
        QVERIFY_THROWS_EXCEPTION(varn::db::MissingRowError, db.updateInfo(change, kHistory));
    } else {
        db.updateInfo(change, kHistory);
    }
    // A delete runs and reports either way; an update reports only a row it changed.
    QCOMPARE(m_seen.size(), isDelete || matches ? 4 : 3);
    QCOMPARE(m_seen.last().type, DBEvents::DB_UPDATE_DONE);
    const int expectedCount = isDelete && matches ? 1 : 2;
    QCOMPARE(list(kHistory).count(), expectedCount);
    if (!isDelete)
        QCOMPARE(list(kHistory).at(1).sameObject(change), matches);
    // Until here the lists were checked; loading again shows whether the file agrees with them.
    restart();
    QCOMPARE(list(kHistory).count(), expectedCount);
    if (!isDelete)
        QCOMPARE(list(kHistory).at(1).value("downloaded_file"),
                 QVariant(matches ? "changed" : before.value("downloaded_file")));
}

void DataBaseManagerTest::twoUpdatesInARowRunInOrder() {
    start();
    auto& db = dataBaseManager::instance();
    Record queue = queueRecord("q", 2);
    db.insertInfo(queue, kQueue);
    // Copied only after the insert, because that call put the id into `queue`. Both copies
    // therefore address the same row as separate objects.
    Record first = queue.shallowCopy();
    first.set("queue_name", "first");
    Record second = queue.shallowCopy();
    second.set("queue_name", "second");
    db.updateInfo(first, kQueue);
    db.updateInfo(second, kQueue);
    QCOMPARE(m_seen.size(), 4);
    QCOMPARE(m_seen.at(2).tableIndex, kQueue);
    QCOMPARE(m_seen.at(3).tableIndex, kQueue);
    // The list ends with the later record itself, and the restart shows that the file took the
    // updates in the same order.
    QVERIFY(list(kQueue).at(0).sameObject(second));
    restart();
    QCOMPARE(list(kQueue).at(0).value("queue_name"), QVariant("second"));
}

void DataBaseManagerTest::droppedTableIsCreatedAgain() {
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    // A row in another table, to show that the drop leaves it alone; it is the 1 in the final
    // counts.
    db.insertInfo(Record{{"queueId", 0},
                         {"chunckObject", savedDownload().toVariant()},
                         {"lastDate", QDateTime::currentDateTime()}},
                  kProgress);
    db.dropTableData(kHistory);
    QCOMPARE(list(kHistory).count(), 0);
    QCOMPARE(m_seen.last().tableIndex, kHistory);
    // An update of the dropped table fails; an insert creates the table again.
    QTest::ignoreMessage(QtDebugMsg, "An error occured while executing the update statement.");
    Record stale = historyRecord("x");
    stale.set("id", 1);
    QVERIFY_THROWS_EXCEPTION(VarnError, db.updateInfo(stale, kHistory));
    Record fresh = historyRecord("b");
    db.insertInfo(fresh, kHistory);
    QCOMPARE(list(kHistory).count(), 1);
    QVERIFY(list(kHistory).at(0).sameObject(fresh));
    db.dropTableData(kHistory);
    // The history table is missing from the file at this point, so the start has to create it
    // again and load it as empty.
    restart();
    QCOMPARE(m_seen.at(0).counts, (QList<int>{0, 1, 0}));
}

void DataBaseManagerTest::badRecordsFailBeforeTheStatement_data() {
    QTest::addColumn<Record>("record");
    // Each record departs from a valid one in a single respect, so a failure points to the one
    // rule that row is about.
    Record noValue = historyRecord("a");
    noValue.set("download_url", QVariant());
    Record extra = historyRecord("a");
    extra.set("unknown", 1);
    Record missing = historyRecord("a");
    missing.remove("download_date");
    Record unsupported = historyRecord("a");
    unsupported.set("download_url", QByteArray("raw"));
    Record badDate = historyRecord("a");
    badDate.set("download_date", QDateTime());
    QTest::newRow("member without value") << noValue;
    QTest::newRow("member without parameter") << extra;
    QTest::newRow("parameter without member") << missing;
    QTest::newRow("type without stored form") << unsupported;
    QTest::newRow("invalid date") << badDate;
}

void DataBaseManagerTest::badRecordsFailBeforeTheStatement() {
    QFETCH(Record, record);
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("kept"), kHistory);
    QVERIFY_THROWS_EXCEPTION(VarnError, db.insertInfo(record, kHistory));
    // A copy takes the id, leaving `record` as the failed insert left it: the check below then
    // proves that a failed insert assigns no id.
    Record update = record.shallowCopy();
    update.set("id", 1);
    QVERIFY_THROWS_EXCEPTION(VarnError, db.updateInfo(update, kHistory));
    QVERIFY(!record.contains("id"));
    QCOMPARE(list(kHistory).count(), 1);
    QCOMPARE(list(kHistory).at(0).value("downloaded_file"), QVariant("kept"));
    // Only the start and the insert of "kept" have reported; neither failed call sent anything.
    QCOMPARE(m_seen.size(), 2);
    restart();
    QCOMPARE(list(kHistory).count(), 1);
}

void DataBaseManagerTest::failedStatementsKeepTheirListChangesOnly_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("debugLine");
    QTest::addColumn<int>("countAfter");
    // Insert and update touch the list only after their statement succeeded, so both keep the two
    // rows.
    QTest::newRow("insert") << "insert"
                            << "An error occured while executing the insert statement." << 2;
    QTest::newRow("update") << "update"
                            << "An error occured while executing the update statement." << 2;
    // Delete and drop change the list before their statement runs; the change stays.
    QTest::newRow("delete") << "delete"
                            << "An error occured while executing the delete statement." << 1;
    QTest::newRow("drop") << "drop"
                          << "An error occured while executing the drop table statement." << 0;
}

void DataBaseManagerTest::failedStatementsKeepTheirListChangesOnly() {
    QFETCH(QString, operation);
    QFETCH(QString, debugLine);
    QFETCH(int, countAfter);
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    db.insertInfo(historyRecord("b"), kHistory);
    const Record second = list(kHistory).at(1);
    // Shortens the wait for the lock to 50 ms, so that each row fails quickly instead of sitting
    // out the normal timeout.
    db.setBusyTimeout(50);
    const int seenBefore = int(m_seen.size());
    {
        // Another process holds the file's write lock for longer than the busy timeout.
        RawDatabase other(path(), kPassword.toUtf8());
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        QTest::ignoreMessage(QtDebugMsg, debugLine.toUtf8().constData());
        Record change = historyRecord("changed");
        // The id exists in both list and file, so the lock is the only reason for the failure.
        change.set("id", 2);
        try {
            if (operation == "insert")
                db.insertInfo(historyRecord("c"), kHistory);
            else if (operation == "update")
                db.updateInfo(change, kHistory);
            else if (operation == "delete")
                db.deleteInfo(Record{{"id", 2}}, kHistory);
            else
                db.dropTableData(kHistory);
            QFAIL("the operation did not fail");
        } catch (const VarnError& e) {
            QVERIFY2(e.message().contains(path()), qPrintable(e.message()));
        }
        // No event is sent, not even for delete and drop, whose list has changed by now.
        QCOMPARE(m_seen.size(), seenBefore);
        QCOMPARE(list(kHistory).count(), countAfter);
        if (countAfter == 2)
            QVERIFY(list(kHistory).at(1).sameObject(second));
    }
    // Nothing reached the file; the next start loads it as it was.
    restart();
    QCOMPARE(list(kHistory).count(), 2);
    QCOMPARE(list(kHistory).at(1).value("downloaded_file"), QVariant("b"));
}

void DataBaseManagerTest::refusesFilesItCannotRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain text") << "text";
    QTest::newRow("unencrypted database") << "plain";
    QTest::newRow("wrong password") << "password";
    QTest::newRow("truncated to half") << "half";
    QTest::newRow("truncated inside the second page") << "1500";
    QTest::newRow("last page cut short") << "page";
}

void DataBaseManagerTest::refusesFilesItCannotRead() {
    QFETCH(QString, kind);
    if (kind == "text") {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Repeated so that the file is longer than one page and cannot be refused merely for being
        // short.
        file.write(QByteArray("this is a text file, not a database\n").repeated(100));
    } else if (kind == "plain") {
        RawDatabase plain(path(), QByteArray());
        QVERIFY(plain.exec("CREATE TABLE varndownload (id INTEGER PRIMARY KEY, x TEXT);"
                           "INSERT INTO varndownload (x) VALUES ('row')"));
    } else {
        // For the wrong password the file is made whole under another key and start() then uses
        // the default one. The other kinds use the right key and are cut afterwards.
        makeFileWithRows(kind == "password" ? QStringLiteral("another-password") : kPassword, 60);
        const qint64 size = QFileInfo(path()).size();
        // With pages of 1024 bytes, 1500 keeps the first page and 476 bytes of the second, while
        // size - 100 leaves the last page with 924 bytes. The first page is intact in each case,
        // so the damage has to be noticed beyond it.
        const qint64 cut = kind == "half" ? size / 2 : kind == "1500" ? 1500 : size - 100;
        if (kind != "password")
            QVERIFY(QFile::resize(path(), cut));
    }
    // Taken before the attempt and compared after closing: a refused file must be neither
    // rewritten nor replaced by a new one.
    const QByteArray digest = fileDigest(path());
    const ino_t inode = inodeOf(path());
    try {
        start();
        QFAIL("the file was opened");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(path()), qPrintable(e.message()));
    }
    QVERIFY(m_seen.isEmpty());
    // Row operations fail as well, without touching the file.
    QVERIFY_THROWS_EXCEPTION(VarnError,
                             dataBaseManager::instance().insertInfo(historyRecord("x"), kHistory));
    QVERIFY_THROWS_EXCEPTION(VarnError, dataBaseManager::instance().dropTableData(kHistory));
    cleanup();
    QCOMPARE(fileDigest(path()), digest);
    QCOMPARE(inodeOf(path()), inode);
    // This is the name SQLite gives a rollback journal; one left behind would mean that a write
    // had begun.
    QVERIFY(!QFile::exists(path() + "-journal"));
}

void DataBaseManagerTest::layoutVersionIsKeptAndOlderFilesUpgraded_data() {
    QTest::addColumn<int>("fileLayout"); // -1: no file yet
    QTest::addColumn<QList<int>>("stepsRun");
    QTest::newRow("new file") << -1 << QList<int>{};
    // Version 0 is what SQLite reports when none was ever set, so such a file counts as the oldest
    // layout and runs the steps from 0, 1 and 2. A new file gets version 3 at once, without steps.
    QTest::newRow("file without a version") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("older file") << 1 << QList<int>{1, 2};
    QTest::newRow("file of this layout") << 3 << QList<int>{};
}

void DataBaseManagerTest::layoutVersionIsKeptAndOlderFilesUpgraded() {
    QFETCH(int, fileLayout);
    QFETCH(QList<int>, stepsRun);
    if (fileLayout >= 0)
        makeFileOfLayout(fileLayout);
    useLayoutThree();
    start();
    QCOMPARE(m_stepsRun, stepsRun);
    // The two rows made under the old layout must survive the upgrade.
    QCOMPARE(list(kHistory).count(), fileLayout >= 0 ? 2 : 0);
    cleanup();
    RawDatabase raw(path(), kPassword.toUtf8());
    QCOMPARE(raw.scalar("PRAGMA user_version"), QVariant(3));
    QStringList inFile;
    for (int step : stepsRun)
        inFile.append(QString::number(step));
    // For a file of layout 1 this reads "1,2". Where no step ran the table does not exist, and the
    // comparison counts on scalar() giving a value that reads as empty text.
    QCOMPARE(raw.scalar("SELECT group_concat(version) FROM steps").toString(), inFile.join(u','));
}

void DataBaseManagerTest::refusesNewerLayoutsAndFailedUpgrades_data() {
    QTest::addColumn<int>("fileLayout");
    QTest::addColumn<int>("failingStep");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("newer layout")
        << 4 << -1 << "newer version of the application (its tables have layout version 4";
    // The step from 1 succeeds and the step from 2 fails, so the message must name 2, the step
    // that broke, and not the version the file had at the start.
    QTest::newRow("failing step") << 1 << 2 << "upgrading its tables from layout version 2 failed";
}

void DataBaseManagerTest::refusesNewerLayoutsAndFailedUpgrades() {
    QFETCH(int, fileLayout);
    QFETCH(int, failingStep);
    QFETCH(QString, fragment);
    makeFileOfLayout(fileLayout);
    const QByteArray digest = fileDigest(path());
    useLayoutThree(failingStep);
    try {
        start();
        QFAIL("the file was opened");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(path()) && e.message().contains(fragment),
                 qPrintable(e.message()));
    }
    QVERIFY(m_seen.isEmpty());
    cleanup();
    // The step from 1 had already created its table when the next one failed. Unchanged bytes, the
    // old version and no "steps" table show that the steps take effect together or not at all.
    QCOMPARE(fileDigest(path()), digest);
    RawDatabase raw(path(), kPassword.toUtf8());
    QCOMPARE(raw.scalar("PRAGMA user_version"), QVariant(fileLayout));
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'steps'"), QVariant(0));
}

void DataBaseManagerTest::deletedFileIsNotCreatedAgain() {
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    // On Unix an open file stays writable after its name is removed, so an insert could seem to
    // succeed and vanish on closing. The layer has to notice and report it instead.
    QVERIFY(QFile::remove(path()));
    try {
        db.insertInfo(historyRecord("b"), kHistory);
        QFAIL("inserted into a deleted file");
    } catch (const VarnError& e) {
        QVERIFY2(e.message().contains(path()), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path()));
    // The failed insert must not be listed, and the row from before stays although its file is
    // gone.
    QCOMPARE(list(kHistory).count(), 1);
}

// Another connection (another process) changed a queue row after loading: readRow gives the
// row as the file holds it, structured members decoded, and leaves the loaded list as it was.
void DataBaseManagerTest::aRowIsReadAsAnotherConnectionLeftIt() {
    // Before the file is opened, readRow throws; a missing row in an open file, by contrast, gives
    // an empty result, as the last check shows.
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, dataBaseManager::instance().readRow(kQueue, 1));
    start();
    dataBaseManager::instance().insertInfo(queueRecord("q", 2), kQueue);
    const QVariant id = list(kQueue).at(0).value("id");
    {
        RawDatabase other(path(), kPassword.toUtf8());
        QVERIFY(other.exec("UPDATE varndownloadQue SET queue_name = 'theirs', queue_success = 1"));
    }
    const std::optional<Record> now = dataBaseManager::instance().readRow(kQueue, id);
    QVERIFY(now);
    QCOMPARE(now->value("queue_name").toString(), QString("theirs"));
    // The other connection wrote the number 1; it reads as true because the column is declared
    // Boolean.
    QCOMPARE(now->value("queue_success"), QVariant(true));
    const auto urls = Record::fromVariant(now->value("queue_url"));
    QVERIFY(urls && urls->size() == 2);
    QCOMPARE(list(kQueue).at(0).value("queue_name").toString(), QString("q"));
    QCOMPARE(dataBaseManager::instance().readRow(kQueue, id.toLongLong() + 1), std::nullopt);
}

// Two helper processes and this one each insert 150 rows into one file at the same time, so
// writers must wait for each other instead of failing. The final count of 450 shows that no insert
// was lost.
void DataBaseManagerTest::twoProcessesShareTheFile() {
    constexpr int rows = 150;
    start();
    QList<QProcess*> writers;
    for (const char* tag : {"p1", "p2"}) {
        auto* writer = new QProcess(this);
        // Passes the helper's error output through, so a failure in the other process can be seen
        // in this test's output.
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer->start(DB_WRITER_HELPER,
                      {m_dir->path(), kFile, kPassword, tag, QString::number(rows)});
        writers.append(writer);
    }
    for (int i = 0; i < rows; ++i)
        dataBaseManager::instance().insertInfo(historyRecord("me-" + QString::number(i)), kHistory);
    for (QProcess* writer : writers) {
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    // Without a refresh the list knows only the rows this process inserted; the others appear
    // after the restart.
    QCOMPARE(list(kHistory).count(), rows);
    restart();
    QCOMPARE(list(kHistory).count(), 3 * rows);
    QSet<QString> names;
    QSet<int> ids;
    for (const Record& r : list(kHistory).rows()) {
        names.insert(r.value("downloaded_file").toString());
        ids.insert(r.value("id").toInt());
    }
    // 450 different names and 450 different ids rule out a row written twice or an id given to two
    // writers.
    QCOMPARE(names.size(), 3 * rows);
    QCOMPARE(ids.size(), 3 * rows);
}

// A file from before the write-ahead log, opened while another process writes to it: the
// engine refuses the switch at once rather than wait, so the layer must wait for the writer.
void DataBaseManagerTest::journalSwitchWaitsForAnotherWriter() {
    using namespace std::chrono_literals;
    makeFileWithRows(kPassword, 3);
    QCOMPARE(RawDatabase(path(), kPassword.toUtf8()).scalar("PRAGMA journal_mode = DELETE"),
             QVariant("delete"));
    // Lets the main thread wait until the lock is held; otherwise start() could win the race and
    // prove nothing. It is declared before the thread so that it outlives it: a jthread joins when
    // it is destroyed.
    std::promise<void> held;
    const std::jthread writer([&] {
        RawDatabase other(path(), kPassword.toUtf8());
        // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
        // write.
        other.exec("BEGIN IMMEDIATE");
        held.set_value();
        // Well within the busy timeout; the open below meets the lock meanwhile.
        std::this_thread::sleep_for(300ms);
        other.exec("COMMIT");
    });
    held.get_future().wait();
    try {
        start();
    } catch (const VarnError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(list(kHistory).count(), 3);
    QCOMPARE(RawDatabase(path(), kPassword.toUtf8()).scalar("PRAGMA journal_mode"),
             QVariant("wal"));
}

void DataBaseManagerTest::rowOperationTiming() {
    constexpr int rounds = 100;
    QElapsedTimer timer;
    timer.start();
    start();
    // Covers configuring, creating the encrypted file and loading the empty lists.
    const double openMs = timer.nsecsElapsed() / 1e6;
    auto& db = dataBaseManager::instance();
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        db.insertInfo(queueRecord("q" + QString::number(i), 5), kQueue);
    const double insertMs = timer.nsecsElapsed() / 1e6 / rounds;
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        db.updateInfo(list(kQueue).at(i), kQueue);
    const double updateMs = timer.nsecsElapsed() / 1e6 / rounds;
    timer.restart();
    // Deletes from the front until the list is empty. That makes 100 deletions, so dividing by
    // `rounds` gives the time per row.
    while (list(kQueue).count() > 0)
        db.deleteInfo(list(kQueue).at(0), kQueue);
    const double deleteMs = timer.nsecsElapsed() / 1e6 / rounds;
    qInfo("keyed open and load: %.1f ms; per row: insert %.2f ms, update %.2f ms, delete %.2f ms",
          openMs, insertMs, updateMs, deleteMs);
    // Only a sanity bound: the figure itself is what matters, and it is printed above.
    QVERIFY(std::max({insertMs, updateMs, deleteMs}) < 250);
}

namespace {

// The listed records by identity, to tell a kept record from a replaced one.
QList<Record> recordsOf(const TableListModel& list) {
    return list.rows();
}

QStringList filesIn(const TableListModel& list) {
    QStringList names;
    for (const Record& row : list.rows())
        names << row.value("downloaded_file").toString();
    return names;
}

} // namespace

// Another connection (as varn-cli would) adds, changes and removes rows and drops a table: one
// refresh brings every list there, with the signals a bound view follows, and rows it did not
// touch keep their records.
void DataBaseManagerTest::refreshFollowsAnotherConnection() {
    start();
    auto& db = dataBaseManager::instance();
    for (const char* name : {"a", "b", "c", "d"})
        db.insertInfo(historyRecord(name), kHistory);
    db.insertInfo(queueRecord("q", 2), kQueue);
    // Handles to the records of a, b, c and d, in that order, for the identity checks after the
    // refresh.
    const QList<Record> before = recordsOf(list(kHistory));
    {
        RawDatabase other(path(), kPassword.toUtf8());
        QVERIFY(other.exec("INSERT INTO varndownload (downloaded_file, download_url, "
                           "download_success, download_date) VALUES ('e', 'http://h/e', '1', 'd'), "
                           "('f', 'http://h/f', '1', 'd')"));
        QVERIFY(other.exec("UPDATE varndownload SET downloaded_file = 'B' WHERE id = 2"));
        QVERIFY(other.exec("DELETE FROM varndownload WHERE id = 3"));
        // A table dropped elsewhere must read as an empty list, not as an error.
        QVERIFY(other.exec("DROP TABLE varndownloadQue"));
    }
    // Attached after the inserts above, so only the signals of the refresh are counted.
    QSignalSpy inserted(&list(kHistory), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list(kHistory), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list(kHistory), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list(kHistory), &QAbstractItemModel::modelReset);
    TableListModel* const historyList = &list(kHistory);
    const qsizetype seen = m_seen.size();

    QVERIFY(db.refresh());
    QCOMPARE(&list(kHistory), historyList); // the same list object, bound views stay bound
    // From a, b, c, d: row 2 was renamed, row 3 removed, and two rows were added at the end.
    QCOMPARE(filesIn(list(kHistory)), (QStringList{"a", "B", "d", "e", "f"}));
    QCOMPARE(list(kQueue).count(), 0);
    QCOMPARE(inserted.size(), 1); // e and f in one insertion
    QCOMPARE(removed.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(reset.size(), 0);
    QVERIFY(list(kHistory).at(0).sameObject(before.at(0)));
    // "d" moved from index 3 to 2 when "c" went, yet it keeps its record; only the renamed row
    // gets a new one.
    QVERIFY(list(kHistory).at(2).sameObject(before.at(3)));
    QVERIFY(!list(kHistory).at(1).sameObject(before.at(1)));
    // One notification per list that changed, the progress list untouched.
    QCOMPARE(m_seen.size(), seen + 2);
    QCOMPARE(m_seen.at(seen).tableIndex, kHistory);
    QCOMPARE(m_seen.at(seen + 1).tableIndex, kQueue);
    // The queue list is already at 0 when the event for the history list arrives, so all lists are
    // brought up to date before the first event is sent.
    QCOMPARE(m_seen.at(seen).counts, (QList<int>{5, 0, 0}));
    // Rows read back from the file are written as any other.
    Record change = list(kHistory).at(3).shallowCopy();
    change.set("downloaded_file", "E");
    db.updateInfo(change, kHistory);
    // The queue table was dropped by the other connection, so this insert has to create it again
    // first.
    db.insertInfo(queueRecord("again", 1), kQueue);
    restart();
    QCOMPARE(filesIn(list(kHistory)), (QStringList{"a", "B", "d", "E", "f"}));
    QCOMPARE(list(kQueue).count(), 1);
}

// Without a commit of another connection a refresh costs one pragma: nothing is read, and the
// layer's own writes do not count as changes. The first commit of another one is seen.
void DataBaseManagerTest::refreshReadsNothingWhileTheFileIsUnchanged() {
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(historyRecord("a"), kHistory);
    db.insertInfo(queueRecord("q", 2), kQueue);
    Record change = list(kQueue).at(0).shallowCopy();
    change.set("queue_name", "renamed");
    db.updateInfo(change, kQueue);
    const qsizetype seen = m_seen.size();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!db.refresh());
    // The counter goes up when the tables are read, so 0 shows that the three calls stopped at the
    // version check.
    QCOMPARE(db.refreshReads(), 0);
    QCOMPARE(m_seen.size(), seen);
    QVERIFY(list(kQueue).at(0).sameObject(change));
    {
        RawDatabase other(path(), kPassword.toUtf8());
        // A commit that changes no row still moves the version: the tables are read, and as
        // nothing differs, no list changes and nothing is sent, and every record stays.
        QVERIFY(other.exec("UPDATE varndownload SET downloaded_file = 'a' WHERE id = 1"));
    }
    const Record history = list(kHistory).at(0);
    // The answer true means that another connection had committed and the tables were read, not
    // that a list changed.
    QVERIFY(db.refresh());
    QCOMPARE(db.refreshReads(), 1);
    QCOMPARE(m_seen.size(), seen);
    QVERIFY(list(kHistory).at(0).sameObject(history));
    QVERIFY(list(kQueue).at(0).sameObject(change));
    // The version just seen is remembered, so the same commit does not cause a second read.
    QVERIFY(!db.refresh());
    QCOMPARE(db.refreshReads(), 1);
}

// A row that another connection removed is not written again by an update: the update fails
// with MissingRowError, the row leaves the list, and the file stays without it.
void DataBaseManagerTest::updateOfARowRemovedElsewhereFails() {
    start();
    auto& db = dataBaseManager::instance();
    db.insertInfo(queueRecord("kept", 1), kQueue);
    db.insertInfo(queueRecord("gone", 2), kQueue);
    // Copied before the row is removed elsewhere, so it stands for an edit based on an outdated
    // list.
    Record stale = list(kQueue).at(1).shallowCopy();
    stale.set("queue_name", "gone, renamed");
    {
        RawDatabase other(path(), kPassword.toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownloadQue WHERE id = 2"));
    }
    const qsizetype seen = m_seen.size();
    try {
        db.updateInfo(stale, kQueue);
        QFAIL("the update of a removed row did not fail");
    } catch (const varn::db::MissingRowError& e) {
        QVERIFY2(e.message().contains("id 2") && e.message().contains(path()),
                 qPrintable(e.message()));
    }
    QCOMPARE(list(kQueue).count(), 1);
    // Unlike an update with an id that was never listed, this one does send an event, since the
    // list lost a row, even though the call throws.
    QCOMPARE(m_seen.size(), seen + 1);
    QCOMPARE(m_seen.last().counts, (QList<int>{0, 0, 1}));
    // Loading again shows that the update did not bring the removed row back into the file.
    restart();
    QCOMPARE(list(kQueue).count(), 1);
    QCOMPARE(list(kQueue).at(0).value("queue_name"), QVariant("kept"));
}

QTEST_GUILESS_MAIN(DataBaseManagerTest)
#include "test_dataBaseManager.moc"
