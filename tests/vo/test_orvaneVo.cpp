// The shared state: what a run starts with, the single-instance rule, and the notifications
// that bound screens rely on when a value is assigned.
#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using varn::db::Record;
using varn::db::TableListModel;
using varn::vo::LaunchRequest;
using varn::vo::Notification;
using varn::vo::orvaneVo;

namespace {

// Goes through the C++ setters because dbdata, for one, cannot be written with setProperty(). Any
// name other than the first two ends at setDbdownloadqueuedata(), so a further list property needs
// its own branch.
void assignList(orvaneVo& vo, const QString& property, TableListModel* list) {
    if (property == "dbdata")
        vo.setDbdata(list);
    else if (property == "dbprogressdata")
        vo.setDbprogressdata(list);
    else
        vo.setDbdownloadqueuedata(list);
}

// Counts the property's NOTIFY signal and collects the names that PROPERTY_CHANGE carries.
struct ChangeWatch {
    // Stays null when the object has no property of the given name.
    std::unique_ptr<QSignalSpy> spy;
    QStringList named;
    QObject context;

    // The listener captures this, so the watch must stay where it was built; its QObject member
    // already rules out copying.
    ChangeWatch(orvaneVo& vo, const QString& property) {
        const QMetaObject* meta = vo.metaObject();
        // An unknown name gives index -1 and with it an invalid QMetaProperty, which the next
        // check catches.
        const QMetaProperty found = meta->property(meta->indexOfProperty(qPrintable(property)));
        if (found.isValid())
            spy = std::make_unique<QSignalSpy>(&vo, found.notifySignal());
        vo.addListener(orvaneVo::PROPERTY_CHANGE, &context,
                       [this](const Notification& n) { named << n.data.toString(); });
    }
    // Returns -1 for an unknown property, so a misspelled name cannot pass as "no notifications
    // yet".
    int notified() const { return spy ? int(spy->count()) : -1; }
};

} // namespace

// All slots share the one orvaneVo::instance() and run in the order declared. The check of the
// starting values must therefore stay ahead of the slots that assign, and a later slot sees what
// earlier ones left behind.
class test_orvaneVo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithEmptyListsAndNothingPending();
    void qmlReadsTheSameValues();
    void secondObjectIsRefused();
    void listAssignmentNotifies_data();
    void listAssignmentNotifies();
    void destroyedListFallsBackToEmpty();
    void executingQueueElementIsTheSameRecord();
    void invokedObjectShapes();
    void displayIndexStaysOnAPage();

private:
    // Lives as long as the test object, so the folder exists during every slot and is removed at
    // the end.
    QTemporaryDir m_documents;
};

void test_orvaneVo::initTestCase() {
    QVERIFY(m_documents.isValid());
    // Must be set before the first instance() call, so that the storage directory checked later is
    // this temporary folder and not the user's own.
    qputenv("VARN_DOCUMENTS_DIR", m_documents.path().toUtf8());
    QVERIFY(!orvaneVo::exists()); // the defaults below are those of a fresh object
}

void test_orvaneVo::startsWithEmptyListsAndNothingPending() {
    orvaneVo& vo = orvaneVo::instance();
    const QList<TableListModel*> lists{vo.dbdata(), vo.dbprogressdata(), vo.dbdownloadqueuedata()};
    for (TableListModel* list : lists) {
        QVERIFY(list != nullptr);
        QCOMPARE(list->count(), 0);
        QCOMPARE(lists.count(list), 1); // three lists, not one shared
    }
    QVERIFY(!vo.executingQueueElement());
    QVERIFY(!vo.invokedObject());
    QCOMPARE(vo.currentDispalyIndex(), 0);
    QCOMPARE(vo.currentPage(), QStringLiteral("VARN/Home"));
    QCOMPARE(vo.storageDirectory(), m_documents.path());
    QCOMPARE(vo.storageDirectory(), varn::platform::Paths::documentsDir());
}

void test_orvaneVo::qmlReadsTheSameValues() {
    orvaneVo& vo = orvaneVo::instance();
    QCOMPARE(vo.property("dbdata").value<TableListModel*>(), vo.dbdata());
    QCOMPARE(vo.property("dbprogressdata").value<TableListModel*>(), vo.dbprogressdata());
    QCOMPARE(vo.property("dbdownloadqueuedata").value<TableListModel*>(), vo.dbdownloadqueuedata());
    QCOMPARE(vo.property("currentDispalyIndex").toInt(), 0);
    QCOMPARE(vo.property("trackPage").toStringList(), orvaneVo::trackPage);
    QCOMPARE(vo.property("storageDirectory").toString(), vo.storageDirectory());
    QCOMPARE(vo.property("updateXml").toString(), QStringLiteral("update/update-native.xml"));
    // False means the write was refused: the type matches, so the property is read-only and QML
    // cannot replace the list.
    QVERIFY(!vo.setProperty("dbdata", QVariant::fromValue<TableListModel*>(nullptr)));
}

void test_orvaneVo::secondObjectIsRefused() {
    orvaneVo& first = orvaneVo::instance();
    try {
        // The constructor is expected to throw, so QFAIL is reached only if a second object really
        // came into being.
        orvaneVo second;
        QFAIL("a second shared state was made");
    } catch (const varn::VarnError& error) {
        QCOMPARE(error.message(), QStringLiteral("Singelton error"));
    }
    QCOMPARE(&orvaneVo::instance(), &first);
}

void test_orvaneVo::listAssignmentNotifies_data() {
    QTest::addColumn<QString>("property");
    QTest::newRow("history") << "dbdata";
    QTest::newRow("saved downloads") << "dbprogressdata";
    QTest::newRow("queues") << "dbdownloadqueuedata";
}

// Assigning notifies once per assignment, also for the list already held (the database manager
// assigns the same list after every change); an absent list is refused and changes nothing.
void test_orvaneVo::listAssignmentNotifies() {
    QFETCH(QString, property);
    orvaneVo& vo = orvaneVo::instance();
    // Declared before the watch and so destroyed after it. Each row leaves a destroyed list
    // behind, which is why the fallback checked in destroyedListFallsBackToEmpty() matters to the
    // next slots.
    TableListModel table;
    ChangeWatch watch(vo, property);
    QCOMPARE(watch.notified(), 0);

    assignList(vo, property, &table);
    QCOMPARE(vo.property(qPrintable(property)).value<TableListModel*>(), &table);
    assignList(vo, property, &table);
    QCOMPARE(watch.notified(), 2);
    QCOMPARE(watch.named, QStringList({property, property}));

    // The refusal must come before any change: the old list is still held and the count stays at
    // 2.
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, assignList(vo, property, nullptr));
    QCOMPARE(vo.property(qPrintable(property)).value<TableListModel*>(), &table);
    QCOMPARE(watch.notified(), 2);

    // The new record shows through the property because the state holds a pointer to this table,
    // not a copy.
    table.append(Record{{"id", 1}});
    QCOMPARE(vo.property(qPrintable(property)).value<TableListModel*>()->count(), 1);
}

// The lists belong to the database layer; when one goes, readers get an empty list, never a
// dangling one, and hear about it.
void test_orvaneVo::destroyedListFallsBackToEmpty() {
    orvaneVo& vo = orvaneVo::instance();
    auto table = std::make_unique<TableListModel>();
    table->append(Record{{"id", 1}});
    vo.setDbdata(table.get());
    // Created after setDbdata(), so the single notification counted below is the one caused by the
    // list's destruction.
    ChangeWatch watch(vo, "dbdata");
    TableListModel* seenOnChange = table.get();
    // Reads the list from inside the notification, which proves that the empty replacement is
    // already in place when listeners are told. Using watch.context as receiver ends the
    // connection together with the watch.
    connect(&vo, &orvaneVo::dbdataChanged, &watch.context, [&] { seenOnChange = vo.dbdata(); });
    table.reset();
    QCOMPARE(watch.notified(), 1);
    QVERIFY(seenOnChange != nullptr);
    QCOMPARE(seenOnChange, vo.dbdata());
    QCOMPARE(vo.dbdata()->count(), 0);
}

void test_orvaneVo::executingQueueElementIsTheSameRecord() {
    orvaneVo& vo = orvaneVo::instance();
    ChangeWatch watch(vo, "executingQueueElement");
    const Record queue = varn::vo::QueueRecord::make("q", {"http://127.0.0.1/a"});
    vo.setExecutingQueueElement(queue);
    // Tests identity rather than equal content, so a copy with the same fields would fail.
    QVERIFY(vo.executingQueueElement()->sameObject(queue));
    vo.setExecutingQueueElement(std::nullopt);
    QVERIFY(!vo.executingQueueElement());
    QCOMPARE(watch.named, QStringList({"executingQueueElement", "executingQueueElement"}));
}

void test_orvaneVo::invokedObjectShapes() {
    orvaneVo& vo = orvaneVo::instance();
    QSignalSpy changed(&vo, &orvaneVo::invokedObjectChanged);

    // The %20 must come back unchanged, so the URL is neither decoded nor encoded again on the
    // way.
    vo.setInvokedObject(LaunchRequest::forDownloadForm("http://127.0.0.1/a%20b"));
    QVERIFY(vo.invokedObject()->invoked());
    QCOMPARE(vo.invokedObject()->invokedStr(), QStringLiteral("http://127.0.0.1/a%20b"));
    QVERIFY(!vo.invokedObject()->invokedQue());

    const Record temporary = varn::vo::QueueRecord::make("temp-x", {"http://127.0.0.1/a"});
    vo.setInvokedObject(LaunchRequest::forQueue(temporary));
    QVERIFY(!vo.invokedObject()->invoked());
    QVERIFY(vo.invokedObject()->invokedStr().isEmpty());
    QVERIFY(vo.invokedObject()->invokedQue()->sameObject(temporary));

    vo.setInvokedObject(std::nullopt);
    QVERIFY(!vo.invokedObject());
    // One signal for each assignment: the form request, the queue request and the clearing.
    QCOMPARE(changed.count(), 3);
}

void test_orvaneVo::displayIndexStaysOnAPage() {
    orvaneVo& vo = orvaneVo::instance();
    QSignalSpy changed(&vo, &orvaneVo::currentDispalyIndexChanged);
    // These are the nearest indexes outside the four pages, whose valid range is 0 to 3.
    for (int outside : {-1, 4}) {
        QVERIFY_THROWS_EXCEPTION(varn::VarnError, vo.setCurrentDispalyIndex(outside));
        QCOMPARE(vo.currentDispalyIndex(), 0);
    }
    QCOMPARE(changed.count(), 0);
    vo.setCurrentDispalyIndex(2);
    QCOMPARE(vo.currentPage(), QStringLiteral("VARN/QueuePorgress"));
    // Returns the shared state to its starting page; with the move to 2 that makes two signals,
    // the refused values having added none.
    vo.setCurrentDispalyIndex(0);
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(test_orvaneVo)
#include "test_orvaneVo.moc"
