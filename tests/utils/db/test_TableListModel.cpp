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
};

namespace {
Record row(int id, const QString& name) {
    return Record{{"id", id}, {"name", name}};
}
} // namespace

void TableListModelTest::passesTheModelTester() {
    TableListModel model(QStringList{"id", "name"});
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
    TableListModel learned;
    learned.append(Record{{"id", 1}, {"queue_name", "q"}});
    learned.append(Record{{"id", 2}, {"queue_date", "d"}});
    QCOMPARE(learned.columns(), (QStringList{"id", "queue_name", "queue_date"}));
    const QHash<int, QByteArray> roles = learned.roleNames();
    const int nameRole = roles.key("queue_name");
    QVERIFY(nameRole >= Qt::UserRole);
    QCOMPARE(learned.data(learned.index(0), nameRole), QVariant("q"));
    QVERIFY(!learned.data(learned.index(1), nameRole).isValid());
    QCOMPARE(learned.valueAt(1, "queue_date"), QVariant("d"));
    QVERIFY(!learned.valueAt(5, "id").isValid());
}

void TableListModelTest::holdsTheVeryRecords() {
    TableListModel model;
    Record r = row(1, "a");
    model.append(r);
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
    model.replaceAt(1, model.at(1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
}

void TableListModelTest::countNotifies() {
    TableListModel model;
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
    model.append(Record{{"name", "no id"}});
    model.append(row(3, "a"));
    model.append(Record{{"id", "4"}, {"name", "text id"}});
    QCOMPARE(model.indexOfId("3"), 1);
    QCOMPARE(model.indexOfId(4), 2);
    QCOMPARE(model.indexOfId("03"), -1);
    QCOMPARE(model.indexOfId(QVariant()), -1);
}

void TableListModelTest::rejectsRowsOutsideTheList() {
    TableListModel model;
    model.append(row(1, "a"));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.at(1));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.removeAt(-1));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.replaceAt(1, row(2, "b")));
    QVERIFY_THROWS_EXCEPTION(VarnError, model.insert(2, row(2, "b")));
    QCOMPARE(model.count(), 1);
}

QTEST_GUILESS_MAIN(TableListModelTest)
#include "test_TableListModel.moc"
