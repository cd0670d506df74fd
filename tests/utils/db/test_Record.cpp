/*
 * Checks the Record value type: sharing, member order, comparison and its JSON form. A Record is a
 * handle to an object, so copies see each other's changes until shallowCopy() makes a separate
 * one. The comparison tests fix when a number and a text count as equal, and integerValue() and
 * positionKeys() accept the same plain spelling of integers. The JSON tests write a record, read
 * it back and demand the same types and order, then feed in malformed input that must throw
 * VarnError.
 */
#include "platform/VarnError.h"
#include "utils/db/vo/Record.h"
#include "utils/db/vo/RecordJson.h"

#include <QDateTime>
#include <QTest>
#include <limits>

using varn::VarnError;
using varn::db::Record;
using varn::db::RecordJson;

class RecordTest : public QObject {
    Q_OBJECT

private slots:
    void copiesShareTheObject();
    void keepsInsertionOrder();
    void sameValue_data();
    void sameValue();
    void integerValue_data();
    void integerValue();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonKeepsNestedRecordsShapedAndOrdered();
    void jsonRejects_data();
    void jsonRejects();
    void positionKeysSortAsNumbers();
};

void RecordTest::copiesShareTheObject() {
    Record entry{{"url", "http://a/x"}, {"success", false}};
    // Nests entry two levels deep, each level wrapped in a QVariant. The change made below through
    // heldElsewhere must still reach entry, so neither the wrapping nor the unwrapping may copy
    // the object.
    Record queue{{"queue_url", Record{{"0", entry.toVariant()}}.toVariant()}};
    Record heldElsewhere = queue.value("queue_url").value<Record>().value("0").value<Record>();
    heldElsewhere.set("success", true);
    QCOMPARE(entry.value("success"), QVariant(true));
    QVERIFY(heldElsewhere.sameObject(entry));

    // A shallow copy has its own members: setting success to false in it leaves the true in entry.
    Record copy = entry.shallowCopy();
    copy.set("success", false);
    QCOMPARE(entry.value("success"), QVariant(true));
    QVERIFY(!copy.sameObject(entry));
}

void RecordTest::keepsInsertionOrder() {
    Record r;
    r.set("zeta", 1);
    r.set("alpha", 2);
    r.set("10", 3);
    r.set("2", 4);
    r.set("zeta", 5); // a second set keeps the member's place
    QCOMPARE(r.keys(), (QStringList{"zeta", "alpha", "10", "2"}));
    QVERIFY(r.remove("alpha"));
    // Removing a member that is already gone returns false and changes nothing.
    QVERIFY(!r.remove("alpha"));
    QCOMPARE(r.keys(), (QStringList{"zeta", "10", "2"}));
    QCOMPARE(r.value("zeta"), QVariant(5));
    QVERIFY(!r.value("missing").isValid());
}

void RecordTest::sameValue_data() {
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // A number equals a text only when the text is its plain decimal spelling: 3 matches "3", but
    // not "03", "+3", " 3" or "3.0".
    QTest::newRow("int and its text") << QVariant(3) << QVariant("3") << true;
    QTest::newRow("text and int") << QVariant("3") << QVariant(3) << true;
    QTest::newRow("leading zero") << QVariant(3) << QVariant("03") << false;
    QTest::newRow("leading blank") << QVariant(3) << QVariant(" 3") << false;
    QTest::newRow("trailing blank") << QVariant(3) << QVariant("3 ") << false;
    QTest::newRow("plus sign") << QVariant(3) << QVariant("+3") << false;
    QTest::newRow("negative") << QVariant(-3) << QVariant("-3") << true;
    QTest::newRow("3.0 text") << QVariant(3) << QVariant("3.0") << false;
    QTest::newRow("int and double") << QVariant(3) << QVariant(3.0) << true;
    QTest::newRow("int and fraction") << QVariant(3) << QVariant(3.5) << false;
    QTest::newRow("double and its text") << QVariant(2.5) << QVariant("2.5") << true;
    QTest::newRow("int widths") << QVariant(qlonglong(7)) << QVariant(7u) << true;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. A comparison through double would
    // round it to 9007199254740992 and make the next row equal, so integers must be compared as
    // integers.
    QTest::newRow("large ids") << QVariant(qlonglong(9007199254740993))
                               << QVariant("9007199254740993") << true;
    QTest::newRow("large ids differ")
        << QVariant(qlonglong(9007199254740993)) << QVariant(qlonglong(9007199254740992)) << false;
    QTest::newRow("texts") << QVariant("abc") << QVariant("abc") << true;
    // Two texts are compared as texts, even when both read as the number 3.
    QTest::newRow("texts differ") << QVariant("03") << QVariant("3") << false;
    // A bool equals only another bool, so a flag does not match an id of 1 or an empty text.
    QTest::newRow("bool and 1") << QVariant(true) << QVariant(1) << false;
    QTest::newRow("bool and text") << QVariant(true) << QVariant("1") << false;
    QTest::newRow("false and empty") << QVariant(false) << QVariant("") << false;
    QTest::newRow("bools") << QVariant(true) << QVariant(true) << true;
    // A missing value equals nothing, not even another missing value.
    QTest::newRow("no value") << QVariant() << QVariant() << false;
    QTest::newRow("no value and 0") << QVariant() << QVariant(0) << false;
    QTest::newRow("empty text and 0") << QVariant("") << QVariant(0) << false;
    // A date compares as its milliseconds since the epoch, whether the other side is a number or a
    // text.
    QTest::newRow("date and ms") << QVariant(date) << QVariant(qlonglong(1700000000123)) << true;
    QTest::newRow("date and ms text") << QVariant(date) << QVariant("1700000000123") << true;
    QTest::newRow("nan") << QVariant(qQNaN()) << QVariant("nan") << false;
}

void RecordTest::sameValue() {
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    QCOMPARE(Record::sameValue(a, b), same);
    // The result must not depend on the order of the arguments, so each row is checked both ways.
    QCOMPARE(Record::sameValue(b, a), same);
}

void RecordTest::integerValue_data() {
    QTest::addColumn<QVariant>("value");
    // An invalid QVariant in this column stands for "no integer", which the test compares with
    // has_value().
    QTest::addColumn<QVariant>("integer");
    QTest::newRow("int") << QVariant(5) << QVariant(qlonglong(5));
    QTest::newRow("canonical text") << QVariant("-12") << QVariant(qlonglong(-12));
    // A double counts when it has no fraction: 3.0 gives 3, while 2.5 gives nothing.
    QTest::newRow("integral double") << QVariant(3.0) << QVariant(qlonglong(3));
    QTest::newRow("leading zero") << QVariant("012") << QVariant();
    QTest::newRow("blank") << QVariant("12 ") << QVariant();
    QTest::newRow("fraction") << QVariant(2.5) << QVariant();
    QTest::newRow("bool") << QVariant(true) << QVariant();
    QTest::newRow("no value") << QVariant() << QVariant();
}

void RecordTest::integerValue() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, integer);
    const auto n = Record::integerValue(value);
    QCOMPARE(n.has_value(), integer.isValid());
    if (n)
        QCOMPARE(*n, integer.toLongLong());
}

void RecordTest::jsonRoundTrip_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool false") << QVariant(false);
    QTest::newRow("int") << QVariant(42);
    QTest::newRow("negative int") << QVariant(-7);
    // The largest 64-bit integer loses its last digits if it passes through a double on the way.
    QTest::newRow("64-bit int") << QVariant(qlonglong(std::numeric_limits<qint64>::max()));
    // Must come back as a double, not as the integer 3.
    QTest::newRow("integral double") << QVariant(3.0);
    QTest::newRow("double") << QVariant(0.1);
    QTest::newRow("tiny double") << QVariant(5e-324);
    // JSON has no number for infinity, so it needs a form of its own.
    QTest::newRow("infinity") << QVariant(qInf());
    QTest::newRow("number-like text") << QVariant("007");
    QTest::newRow("bool-like text") << QVariant("true");
    // This text looks like the JSON of an empty record and must still come back as text.
    QTest::newRow("tag-like text") << QVariant(R"({"r":[]})");
    QTest::newRow("unicode text") << QVariant(QString::fromUtf8("Größe 名前 🚀"));
    QTest::newRow("empty text") << QVariant("");
    QTest::newRow("no value") << QVariant();
    QTest::newRow("map") << QVariant(QVariantMap{{"b", 1}, {"a", 2.0}, {"c", "x"}});
    QTest::newRow("list") << QVariant(QVariantList{1, "1", true, 1.5, QVariant()});
    QTest::newRow("empty record") << Record().toVariant();
}

void RecordTest::jsonRoundTrip() {
    QFETCH(QVariant, value);
    // The value sits between two other members, so a row also shows that its neighbours and their
    // order survive.
    const Record original{{"before", 1}, {"value", value}, {"after", "end"}};
    const Record back = Record::fromJson(original.toJson());
    // equalTyped() is used because QCOMPARE on single values would not cover nested types; the
    // JSON is printed when the check fails.
    QVERIFY2(Record::equalTyped(original.toVariant(), back.toVariant()), original.toJson());
    QVERIFY(!back.sameObject(original));
}

void RecordTest::jsonKeepsNestedRecordsShapedAndOrdered() {
    Record queueUrl;
    // Inserts the keys from "11" down to "0", an order that sorting by text or by number would
    // change. The record under "11" has id 12 and success false, which must return as a bool and
    // not as 0.
    for (int i = 11; i >= 0; --i)
        queueUrl.set(QString::number(i),
                     Record{{"id", i + 1}, {"success", i % 2 == 0}}.toVariant());
    const Record queue{{"queue_name", "q"},
                       {"queue_url", queueUrl.toVariant()},
                       {"date", QDateTime::fromMSecsSinceEpoch(1234567)}};
    const Record back = Record::fromJson(queue.toJson());
    const Record backUrl = back.value("queue_url").value<Record>();
    QCOMPARE(backUrl.keys(), queueUrl.keys());
    QCOMPARE(backUrl.value("11").value<Record>().value("success").typeId(), QMetaType::Bool);
    // A date inside a structured value is kept as its milliseconds, as in a table column.
    QCOMPARE(back.value("date").typeId(), QMetaType::Int);
    // 1234567 fits in 32 bits, so the milliseconds come back as an Int.
    QCOMPARE(back.value("date").toInt(), 1234567);
}

void RecordTest::jsonRejects_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{oops");
    // An object in this JSON is a tag with its content: "r" holds a record as a list of [name,
    // value] pairs and "f" holds a double as text. A plain object such as {"a":1} is therefore an
    // error.
    QTest::newRow("untagged object") << QByteArray(R"({"a":1})");
    QTest::newRow("unknown tag") << QByteArray(R"({"x":1})");
    // A double must be tagged, so a bare 1.5 is refused even inside a well-formed record.
    QTest::newRow("bare double") << QByteArray(R"({"r":[["a",1.5]]})");
    // The pair has a name but no value.
    QTest::newRow("bad member") << QByteArray(R"({"r":[["a"]]})");
    // Valid JSON, but the outermost value must be a record.
    QTest::newRow("list, not record") << QByteArray("[1,2]");
    QTest::newRow("bad double") << QByteArray(R"({"r":[["a",{"f":"abc"}]]})");
}

void RecordTest::jsonRejects() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(VarnError, Record::fromJson(json));
}

void RecordTest::positionKeysSortAsNumbers() {
    Record r;
    // "01", " 3", "-1" and "name" are not positions and are left out. The rest sort as numbers, so
    // "10" comes after "9", where text order would put it before "2".
    for (const char* key : {"10", "2", "name", "0", "01", "1", "9", " 3", "-1"})
        r.set(key, 0);
    QCOMPARE(r.positionKeys(), (QStringList{"0", "1", "2", "9", "10"}));
    QCOMPARE(Record::position("10"), std::optional<qint64>(10));
    QCOMPARE(Record::position("01"), std::nullopt);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included below, after
// the class.
QTEST_GUILESS_MAIN(RecordTest)
#include "test_Record.moc"
