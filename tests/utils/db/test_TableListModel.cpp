/*
 * Checks the list model that shows records to views: which roles it offers, which signals it sends
 * and which record objects it holds. Records behave as shared handles, so many checks ask whether
 * a row is the very object given, not just an equal one. Signal spies count what a view would be
 * told, and in two tests Qt's model tester follows the changes to check that signals and contents
 * agree. The last test covers assignRows, which must reach a target list with few signals and no
 * reset.
 */
#include "platform/VarnError.h"
#include "utils/db/vo/TableListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using varn::VarnError;
using varn::db::Record;
using varn::db::TableListModel;

class TableListModelTest : public QObject {
    Q_OBJECT

private slots:
    void passesTheModelTester();
    void rolesAreTheColumns();
    void holdsTheVeryRecords();
    void replacingWithItselfReportsAChange();
    void countNotifies();
    void indexOfIdComparesByValue();
    void rejectsRowsOutsideTheList();
    void assignRowsChangesOnlyWhatDiffers_data();
    void assignRowsChangesOnlyWhatDiffers();
};

namespace {
// Each call builds a new object, so two calls with the same arguments give records that are equal
// but fail sameObject.
Record row(int id, const QString& name) {
    return Record{{"id", id}, {"name", name}};
}
} // namespace

void TableListModelTest::passesTheModelTester() {
    TableListModel model(QStringList{"id", "name"});
    // The tester listens to the model from here on and reports any mismatch as a test failure. The
    // ids go 1; 1,2; 0,1,2; 0,5,2; 0,5; none; 3, so one row is left.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(row(1, "a"));
    model.append(row(2, "b"));
    model.insert(0, row(0, "z"));
    model.replaceAt(1, row(5, "c"));
    model.removeAt(2);
    model.clear();
    model.append(row(3, "d"));
    QCOMPARE(model.count(), 1);
}

void TableListModelTest::rolesAreTheColumns() {
    // No columns are given, so the model takes them from the records: the first brings id and
    // queue_name, the second adds queue_date at the end.
    TableListModel learned;
    learned.append(Record{{"id", 1}, {"queue_name", "q"}});
    learned.append(Record{{"id", 2}, {"queue_date", "d"}});
    QCOMPARE(learned.columns(), (QStringList{"id", "queue_name", "queue_date"}));
    const QHash<int, QByteArray> roles = learned.roleNames();
    const int nameRole = roles.key("queue_name");
    // QHash::key gives 0 for a value it does not find, so this also proves that the column has a
    // role.
    QVERIFY(nameRole >= Qt::UserRole);
    QCOMPARE(learned.data(learned.index(0), nameRole), QVariant("q"));
    // The second record has no queue_name; a missing member reads as an invalid QVariant, as does
    // a row outside the list in valueAt below.
    QVERIFY(!learned.data(learned.index(1), nameRole).isValid());
    QCOMPARE(learned.valueAt(1, "queue_date"), QVariant("d"));
    QVERIFY(!learned.valueAt(5, "id").isValid());
}

void TableListModelTest::holdsTheVeryRecords() {
    TableListModel model;
    Record r = row(1, "a");
    model.append(r);
    // The change is made after the append and still shows in the model, because both refer to one
    // object.
    r.set("name", "changed in place");
    QVERIFY(model.at(0).sameObject(r));
    QCOMPARE(model.valueAt(0, "name"), QVariant("changed in place"));
    QCOMPARE(model.indexOf(r), 0);
    QCOMPARE(model.indexOf(r.shallowCopy()), -1);
}

void TableListModelTest::replacingWithItselfReportsAChange() {
    TableListModel model;
    model.append(row(1, "a"));
    model.append(row(2, "b"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A record edited in place cannot be told from its former state by comparison, so replacing a
    // row with its own record must still send dataChanged, for that row alone.
    model.replaceAt(1, model.at(1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
}

void TableListModelTest::countNotifies() {
    TableListModel model;
    // Append, insert, removeAt and the first clear change the count, which makes 4; replaceAt
    // leaves it at 2 and sends nothing.
    QSignalSpy count(&model, &TableListModel::countChanged);
    model.append(row(1, "a"));
    model.insert(0, row(2, "b"));
    model.replaceAt(0, row(3, "c"));
    model.removeAt(0);
    model.clear();
    model.clear(); // already empty: nothing changes, nothing is reported
    QCOMPARE(count.count(), 4);
}

void TableListModelTest::indexOfIdComparesByValue() {
    TableListModel model;
    // This row has no id, so the last check below matters: looking up an invalid QVariant must
    // give -1 and not match it.
    model.append(Record{{"name", "no id"}});
    model.append(row(3, "a"));
    model.append(Record{{"id", "4"}, {"name", "text id"}});
    QCOMPARE(model.indexOfId("3"), 1);
    QCOMPARE(model.indexOfId(4), 2);
    // Number 3 and text "3" count as one id, but "03" is not the way that number is written and
    // finds nothing.
    QCOMPARE(model.indexOfId("03"), -1);
    QCOMPARE(model.indexOfId(QVariant()), -1);
}

void TableListModelTest::rejectsRowsOutsideTheList() {
    TableListModel model;
    model.append(row(1, "a"));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.at(1));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.removeAt(-1));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.replaceAt(1, row(2, "b")));
    // With one row, position 2 lies beyond the end even for an insertion.
    QVERIFY_THROWS_EXCEPTION(VarnError, model.insert(2, row(2, "b")));
    QCOMPARE(model.count(), 1);
}

// The list starts as rows 1 "a", 2 "b", 3 "c", 4 "d"; `target` names the rows to assign by id,
// "=" for the very listed record, "+" for a new record of that id. `kept` marks, per target
// row, whether it must be the listed record afterwards.
void TableListModelTest::assignRowsChangesOnlyWhatDiffers_data() {
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<int>("insertions");
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("changes");
    QTest::newRow("the same") << QStringList{"=1", "=2", "=3", "=4"} << 0 << 0 << 0;
    QTest::newRow("appended, in one insertion")
        << QStringList{"=1", "=2", "=3", "=4", "+5", "+6"} << 1 << 0 << 0;
    // Each removed row counts on its own, while neighbouring new rows arrive in one insertion, as
    // in the row above.
    QTest::newRow("removed") << QStringList{"=1", "=3"} << 0 << 2 << 0;
    QTest::newRow("replaced") << QStringList{"=1", "+2", "=3", "=4"} << 0 << 0 << 1;
    // From 1,2,3,4 to 2,4,7: rows 1 and 3 go, row 2 gets a new record, row 4 stays and 7 is
    // inserted.
    QTest::newRow("everything at once") << QStringList{"+2", "=4", "+7"} << 1 << 2 << 1;
    QTest::newRow("emptied") << QStringList{} << 0 << 4 << 0;
    // Swapping the first two rows costs one removal and one insertion: a row is taken out and put
    // back elsewhere with its record.
    QTest::newRow("out of order") << QStringList{"=2", "=1", "=3", "=4"} << 1 << 1 << 0;
}

void TableListModelTest::assignRowsChangesOnlyWhatDiffers() {
    QFETCH(QStringList, target);
    QFETCH(int, insertions);
    QFETCH(int, removals);
    QFETCH(int, changes);
    TableListModel model(QStringList{"id", "name"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int id = 1; id <= 4; ++id)
        model.append(row(id, QString(QChar(u'a' + id - 1))));
    // Keeps handles to the four original records, so "=3" can name the very object at index 2,
    // while "+3" would build a new one.
    const QList<Record> listed = model.rows();
    QList<Record> rows;
    for (const QString& t : target) {
        const int id = t.mid(1).toInt();
        rows.append(t.startsWith('=') ? listed.at(id - 1) : row(id, "new"));
    }
    // The spies are made after the four appends, so they count only what assignRows sends.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.assignRows(rows);
    QCOMPARE(model.count(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(model.at(i).sameObject(rows.at(i)), qPrintable(target.at(i)));
    QCOMPARE(inserted.size(), insertions);
    QCOMPARE(removed.size(), removals);
    QCOMPARE(changed.size(), changes);
    // A reset would make a view forget its selection and scroll position, so the changes must
    // arrive as single row signals.
    QCOMPARE(reset.size(), 0);
}

QTEST_GUILESS_MAIN(TableListModelTest)
#include "test_TableListModel.moc"
