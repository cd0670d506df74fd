// The queue record and its entries: how they are made and appended to, the count in both of
// its stored forms, the walk by numeric position, the shared entries of a processing copy, and
// the invariants that a damaged record breaks.
#include "platform/VarnError.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"

#include <QTest>
#include <QTimeZone>

using varn::db::Record;
using varn::vo::QueueEntry;
using varn::vo::QueueRecord;

namespace {

// A fixed moment and its stored text, used for all records here so that dates can be compared
// exactly.
const QDateTime kMade(QDate(2026, 12, 23), QTime(13, 5, 7), QTimeZone(0));
const QString kMadeText = QStringLiteral("Wed Dec 23 13:05:07 GMT+0000 2026");

// The number in each file name is the entry's position, so a misplaced address is easy to see.
QStringList urls(int n) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("http://127.0.0.1/file%1.bin").arg(i);
    return list;
}

// The ids in the order entries() walks them; the tests use this list to judge the order.
QList<qint64> ids(const Record& queue) {
    QList<qint64> list;
    for (const Record& entry : QueueRecord::entries(queue))
        list << entry.value(QueueEntry::ID).toLongLong();
    return list;
}

// Twelve entries set in the order a text sort gives ("0", "1", "10", "11", "2", ...).
Record twelveInTextOrder() {
    // Made without addresses and then filled by hand, because make() would put the entries in
    // number order.
    Record queue = QueueRecord::make(QStringLiteral("twelve"), {}, kMade);
    Record map;
    QStringList keys;
    for (int i = 0; i < 12; ++i)
        keys << QString::number(i);
    keys.sort();
    // A record keeps its keys in the order they were set, so the sorted keys decide the stored
    // order.
    for (const QString& key : keys)
        map.set(key, QueueEntry::make(key.toInt(), urls(12).at(key.toInt()), kMade).toVariant());
    queue.set(QueueRecord::QUEUE_URL, map.toVariant());
    // The count has to be set to match the entries put in by hand; it is given as text, one of the
    // two forms it is stored in.
    queue.set(QueueRecord::QUEUE_COUNT, QStringLiteral("12"));
    return queue;
}

} // namespace

// The rule behind most of these tests is that keys are positions counted from 0 and written as
// text, while ids are numbers counted from 1: key "1" holds id 2. QueueRecord::check() throws when
// a record breaks this, so a bare call to it is a check, and an exception fails the test.
class test_QueueRecord : public QObject {
    Q_OBJECT

private slots:
    void madeFromThreeUrls();
    void count_data();
    void count();
    void walksPositionsAsNumbers();
    void appendEntry_data();
    void appendEntry();
    void processingCopySharesEntries();
    void finishAndSuccessCount();
    void survivesItsStoredForm();
    void check_data();
    void check();
};

void test_QueueRecord::madeFromThreeUrls() {
    const Record queue = QueueRecord::make(QStringLiteral(" my queue "), urls(3), kMade);
    QCOMPARE(queue.keys(), QStringList({"queue_name", "queue_count", "queue_url", "queue_success",
                                        "queue_date"}));
    // The blanks around the name are kept as given.
    QCOMPARE(queue.value("queue_name").toString(), QStringLiteral(" my queue "));
    QCOMPARE(QueueRecord::count(queue), 3);
    QCOMPARE(queue.value("queue_success"), QVariant(false));
    QCOMPARE(queue.value("queue_date").toString(), kMadeText);
    const Record map = QueueRecord::entryMap(queue);
    QCOMPARE(map.keys(), QStringList({"0", "1", "2"}));
    for (int position = 0; position < 3; ++position) {
        const Record entry = *Record::fromVariant(map.value(QString::number(position)));
        QCOMPARE(entry.keys(), QStringList({"id", "url", "success", "date"}));
        // Position 0 has id 1, and so on; the comparison is with a number.
        QCOMPARE(entry.value("id"), QVariant(position + 1));
        QCOMPARE(entry.value("url").toString(), urls(3).at(position));
        QCOMPARE(entry.value("success"), QVariant(false));
        QCOMPARE(entry.value("date").toString(), kMadeText);
    }
    // A new queue has no id of its own yet, although its entries have theirs.
    QVERIFY(!queue.contains("id"));
    QueueRecord::check(queue);
}

// Text is accepted only in the exact form a number is written in, so "03" and " 3" are refused
// although they could be read as 3. A boolean is refused too, even though it converts to a number.
void test_QueueRecord::count_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("expected"); // -1: refused
    QTest::newRow("number") << QVariant(3) << qint64(3);
    QTest::newRow("wide number") << QVariant(qint64(3)) << qint64(3);
    QTest::newRow("decimal text after a restart") << QVariant("3") << qint64(3);
    QTest::newRow("zero") << QVariant("0") << qint64(0);
    QTest::newRow("leading zero") << QVariant("03") << qint64(-1);
    QTest::newRow("blank") << QVariant(" 3") << qint64(-1);
    QTest::newRow("negative") << QVariant(-1) << qint64(-1);
    QTest::newRow("not a number") << QVariant("three") << qint64(-1);
    QTest::newRow("bool") << QVariant(true) << qint64(-1);
    QTest::newRow("absent") << QVariant() << qint64(-1);
}

void test_QueueRecord::count() {
    QFETCH(QVariant, stored);
    QFETCH(qint64, expected);
    // The name is there because the error has to say which queue is damaged.
    const Record queue{{"queue_name", "q"}, {"queue_count", stored}};
    if (expected >= 0) {
        QCOMPARE(QueueRecord::count(queue), expected);
        return;
    }
    try {
        QueueRecord::count(queue);
        QFAIL("a count that is not one was accepted");
    } catch (const varn::VarnError& error) {
        // The message must name both the field and the queue, so that the damaged record can be
        // found.
        QVERIFY2(error.message().contains("queue_count"), qPrintable(error.message()));
        QVERIFY2(error.message().contains("\"q\""), qPrintable(error.message()));
    }
}

// The entries are stored as "0", "1", "10", "11", "2" and so on; a walk in that order would give
// the ids 1, 2, 11, 12, 3.
void test_QueueRecord::walksPositionsAsNumbers() {
    const Record queue = twelveInTextOrder();
    QCOMPARE(ids(queue), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QVERIFY(QueueRecord::isLastPosition(queue, 11));
    // Position 9 comes last in a text sort, so it would be taken for the end if keys were compared
    // as text.
    QVERIFY(!QueueRecord::isLastPosition(queue, 9));
    QueueRecord::check(queue);
}

// Appending must work with either stored form of the count, and the new entry's position comes out
// the same.
void test_QueueRecord::appendEntry_data() {
    QTest::addColumn<QVariant>("storedCount");
    QTest::newRow("count as number") << QVariant(2);
    QTest::newRow("count as text") << QVariant("2");
}

void test_QueueRecord::appendEntry() {
    QFETCH(QVariant, storedCount);
    const Record queue = QueueRecord::make("two", urls(2), kMade);
    // Copying a record gives a second handle to the same object, so setting the count here changes
    // the queue, which is itself const.
    Record handle = queue;
    handle.set(QueueRecord::QUEUE_COUNT, storedCount);
    const QDateTime later = kMade.addSecs(3600);
    // The old count of 2 becomes the new entry's key "2", its id is 3, and the count rises to 3.
    const Record entry = QueueRecord::appendEntry(queue, "http://127.0.0.1/late.bin", later);
    QCOMPARE(QueueRecord::count(queue), 3);
    const Record stored = *Record::fromVariant(QueueRecord::entryMap(queue).value("2"));
    // The returned entry is the stored object itself and not a copy, so marking it later marks the
    // queue's entry.
    QVERIFY(stored.sameObject(entry));
    QCOMPARE(entry.value("id"), QVariant(3));
    QCOMPARE(entry.value("success"), QVariant(false));
    // An hour after the queue was made: the entry carries its own date and not the queue's.
    QCOMPARE(entry.value("date").toString(), QStringLiteral("Wed Dec 23 14:05:07 GMT+0000 2026"));
    QCOMPARE(ids(queue), QList<qint64>({1, 2, 3}));
    QueueRecord::check(queue);
}

// Marking an entry through the copy marks the listed record; resetting a finished queue resets
// the shared entries but not the listed record's own flag.
void test_QueueRecord::processingCopySharesEntries() {
    Record listed = QueueRecord::make("q", urls(2), kMade);
    listed.set("id", 7);
    listed.set("extra", "not copied");
    // The queue and all its entries start out finished, so the reset below has something to clear
    // in each of them.
    QueueRecord::markFinished(listed, kMade);
    for (const Record& entry : QueueRecord::entries(listed))
        QueueEntry::setSuccess(entry, true);

    const Record copy = QueueRecord::processingCopy(listed);
    QVERIFY(!copy.sameObject(listed));
    // The copy takes only the known fields, with id first although it was set last in the listed
    // record, and drops "extra".
    QCOMPARE(copy.keys(), QStringList({"id", "queue_name", "queue_count", "queue_url",
                                       "queue_success", "queue_date"}));
    // The outer records differ but both point to one entry map, which is how progress made on the
    // copy shows up in the list.
    QVERIFY(QueueRecord::entryMap(copy).sameObject(QueueRecord::entryMap(listed)));

    QueueRecord::resetForReprocess(copy);
    QCOMPARE(copy.value("queue_success"), QVariant(false));
    QCOMPARE(listed.value("queue_success"), QVariant(true));
    // Only the copy was reset, yet the listed queue now counts no successes, because the entries
    // are the same objects.
    QCOMPARE(QueueRecord::successCount(listed), 0);

    QueueEntry::setSuccess(QueueRecord::entries(copy).at(1), true);
    QVERIFY(QueueEntry::success(QueueRecord::entries(listed).at(1)));
}

// The first and third entries are marked and the second is not, so the count must go through all
// of them and not stop at the first unfinished one.
void test_QueueRecord::finishAndSuccessCount() {
    const Record queue = QueueRecord::make("q", urls(3), kMade);
    QCOMPARE(QueueRecord::successCount(queue), 0);
    QueueEntry::setSuccess(QueueRecord::entries(queue).at(0), true);
    QueueEntry::setSuccess(QueueRecord::entries(queue).at(2), true);
    QCOMPARE(QueueRecord::successCount(queue), 2);
    // Finishing replaces the date the queue was made with the date it ended, written in that
    // date's own offset, here one hour behind UTC.
    QueueRecord::markFinished(queue,
                              QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), QTimeZone(-3600)));
    QCOMPARE(queue.value("queue_success"), QVariant(true));
    QCOMPARE(queue.value("queue_date").toString(),
             QStringLiteral("Sat Jan 2 03:04:05 GMT-0100 2027"));
}

// The table keeps the entry map as JSON: read back, it is the same queue with the same member
// kinds, still walked by number.
void test_QueueRecord::survivesItsStoredForm() {
    // Twelve entries are needed for this: with ten or fewer, text order and number order are the
    // same.
    const Record queue = twelveInTextOrder();
    const Record back = Record::fromJson(queue.toJson());
    // Compares kinds as well as values, so a number that came back as text would be noticed.
    QVERIFY(Record::equalTyped(queue.toVariant(), back.toVariant()));
    QCOMPARE(ids(back), ids(queue));
    QCOMPARE(QueueRecord::entries(back).at(10).value("success"), QVariant(false));
    QueueRecord::check(back);
}

// Each row names one kind of damage, which check() applies to a sound queue of two entries, and
// the message expected for it.
void test_QueueRecord::check_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message"); // empty: the record is sound
    QTest::newRow("sound") << ""
                           << "";
    QTest::newRow("count too high") << "count"
                                    << "2 entries for a count of 3";
    QTest::newRow("key missing") << "key"
                                 << "no entry under key 1";
    QTest::newRow("wrong id") << "id"
                              << "the entry under key 1 does not have id 2";
    QTest::newRow("id as text") << "idText"
                                << "";
    QTest::newRow("entry not a record") << "entry"
                                        << "the entry under key 1 is not a record";
    QTest::newRow("no entry map") << "map"
                                  << "queue_url holds no entries";
}

void test_QueueRecord::check() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    Record queue = QueueRecord::make("q", urls(2), kMade);
    // The map and the entry are handles to the objects inside the queue, so changing them below
    // damages the queue directly.
    Record map = QueueRecord::entryMap(queue);
    Record second = *Record::fromVariant(map.value("1"));
    if (damage == "count")
        queue.set("queue_count", 3);
    else if (damage == "key") {
        // The entry is put back under "01" so that there are still two of them. The count then
        // agrees, and the fault found has to be the missing key.
        map.remove("1");
        map.set("01", second.toVariant());
    } else if (damage == "id")
        second.set("id", 5);
    else if (damage == "idText")
        second.set("id", "2"); // equal by value: still sound
    else if (damage == "entry")
        map.set("1", "http://127.0.0.1/x");
    else if (damage == "map")
        queue.set("queue_url", QVariantList{});
    try {
        QueueRecord::check(queue);
        // Reached only when nothing was thrown, which is right just for the rows without a
        // message.
        QVERIFY2(message.isEmpty(), "a damaged queue passed");
    } catch (const varn::VarnError& error) {
        // The whole message is compared, including the queue's name in front.
        QCOMPARE(error.message(), "Queue \"q\": " + message);
    }
}

QTEST_GUILESS_MAIN(test_QueueRecord)
#include "test_QueueRecord.moc"
