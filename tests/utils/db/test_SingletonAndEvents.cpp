/*
 * Checks the one-instance rule of the database classes and the event hub through which they report
 * changes. The one-instance cases are data rows: each carries a closure that builds a second
 * object, and one test body runs whichever closure it is given. The hub tests attach listeners
 * bound to a QObject, dispatch events by type name and look at what ran. They share one
 * process-wide hub, so they keep apart by using different type names and contexts that die with
 * the test.
 */
#include "platform/VarnError.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/events/DBEventDispatcher.h"
#include "utils/db/querry/create.h"
#include "utils/db/querry/deleteRow.h"
#include "utils/db/querry/dropTable.h"
#include "utils/db/querry/find.h"
#include "utils/db/querry/insert.h"
#include "utils/db/querry/open.h"
#include "utils/db/querry/update.h"
#include "utils/db/vo/dbVo.h"

#include <QTest>
#include <functional>

using namespace varn::db;
using varn::VarnError;

class SingletonAndEventsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row as well as each test, so shutdown() comes between any
    // two of the one-instance cases, even when one fails.
    void cleanup() { dataBaseManager::shutdown(); }
    void secondInstanceFails_data();
    void secondInstanceFails();
    void dispatcherIsMadeAtStartAndOnlyOnce();
    void eventsCopyTypeAndPayload();
    void listenersRunPerTypeInAttachOrder();
    void listenerOfADestroyedContextIsDropped();
    void failingListenerDoesNotStopTheOthers();
};

using Make = std::function<void()>;
// Lets QVariant carry the closure through addColumn and QFETCH. The macro must stand at global
// scope, which is why it precedes the unnamed namespace.
Q_DECLARE_METATYPE(Make)

namespace {
// The closure asks for the regular instance first; without that call the local object could be the
// first of its kind and would have no reason to throw.
template <class T> Make secondOf() {
    return [] {
        T::instance();
        T second;
    };
}
} // namespace

void SingletonAndEventsTest::secondInstanceFails_data() {
    QTest::addColumn<Make>("make");
    QTest::newRow("dataBaseManager") << secondOf<dataBaseManager>();
    QTest::newRow("dbVo") << secondOf<dbVo>();
    QTest::newRow("open") << secondOf<querry::open>();
    QTest::newRow("create") << secondOf<querry::create>();
    QTest::newRow("find") << secondOf<querry::find>();
    QTest::newRow("insert") << secondOf<querry::insert>();
    QTest::newRow("update") << secondOf<querry::update>();
    QTest::newRow("deleteRow") << secondOf<querry::deleteRow>();
    QTest::newRow("dropTable") << secondOf<querry::dropTable>();
}

void SingletonAndEventsTest::secondInstanceFails() {
    QFETCH(Make, make);
    try {
        make();
        QFAIL("a second instance was made");
    } catch (const VarnError& e) {
        // The text is compared exactly, so rewording the message fails all nine rows.
        QCOMPARE(e.message(), QStringLiteral("Singelton error"));
    }
}

void SingletonAndEventsTest::dispatcherIsMadeAtStartAndOnlyOnce() {
    try {
        // No getInstance() call comes before this in the test, yet the constructor must throw: the
        // hub has to exist already without anyone asking for it.
        DBEventDispatcher second;
        QFAIL("a second hub was made");
    } catch (const VarnError& e) {
        QCOMPARE(e.message(), QStringLiteral("DBEventDispatcher is a Singleton and can only be "
                                             "accessed through DBEventDispatcher.getInstance()"));
    }
    QCOMPARE(&DBEventDispatcher::getInstance(), &DBEventDispatcher::getInstance());
}

void SingletonAndEventsTest::eventsCopyTypeAndPayload() {
    const Record params{{"dbTableIndex", 2}};
    const DBEvents event(DBEvents::DB_UPDATE_DONE, params);
    const DBEvents copy = event.clone();
    QCOMPARE(copy.type(), QStringLiteral("dbupdatedone"));
    // The clone refers to the same payload object, not to an equal copy of it.
    QVERIFY(copy.params()->sameObject(params));
    QCOMPARE(copy.dbTableIndex(), 2);
    QVERIFY(copy.bubbles() && copy.cancelable());
    QCOMPARE(copy.toString(), QStringLiteral("[Event DBEvents]"));
    const DBEvents bare(DBEvents::DB_POPULATED);
    QVERIFY(!bare.params());
    // An event without payload answers -1, not 0, because 0 would be a usable table index.
    QCOMPARE(bare.dbTableIndex(), -1);
    QVERIFY(bare.dbData().isEmpty());
}

void SingletonAndEventsTest::listenersRunPerTypeInAttachOrder() {
    auto& hub = DBEventDispatcher::getInstance();
    QObject context;
    QStringList calls;
    hub.addEventListener("a", &context, [&](const DBEvents&) { calls << "a1"; });
    hub.addEventListener("b", &context, [&](const DBEvents&) { calls << "b1"; });
    const int removed = hub.addEventListener("a", &context, [&](const DBEvents&) { calls << "x"; });
    hub.addEventListener("a", &context, [&](const DBEvents&) { calls << "a2"; });
    // The number returned by addEventListener removes just that listener. "x" goes while "a1" and
    // "a2", of the same type and context, stay in their order.
    hub.removeEventListener(removed);
    hub.dispatchEvent(DBEvents("a"));
    QCOMPARE(calls, (QStringList{"a1", "a2"}));
    QVERIFY(hub.hasEventListener("b"));
    QVERIFY(!hub.hasEventListener("c"));
}

void SingletonAndEventsTest::listenerOfADestroyedContextIsDropped() {
    auto& hub = DBEventDispatcher::getInstance();
    // Declared outside the inner block, so the counter outlives the context: the first dispatch
    // makes it 1, and the second, after the context is gone, must leave it there.
    int calls = 0;
    {
        QObject context;
        hub.addEventListener("gone", &context, [&](const DBEvents&) { ++calls; });
        hub.dispatchEvent(DBEvents("gone"));
    }
    hub.dispatchEvent(DBEvents("gone"));
    QCOMPARE(calls, 1);
    QVERIFY(!hub.hasEventListener("gone"));
}

void SingletonAndEventsTest::failingListenerDoesNotStopTheOthers() {
    auto& hub = DBEventDispatcher::getInstance();
    QObject context;
    bool secondRan = false;
    hub.addEventListener("f", &context, [](const DBEvents&) { throw VarnError("listener broke"); });
    hub.addEventListener("f", &context, [&](const DBEvents&) { secondRan = true; });
    // Must come before the dispatch. It also makes the warning mandatory, since Qt Test fails a
    // test whose expected message does not appear.
    QTest::ignoreMessage(QtWarningMsg, "A listener of f failed: listener broke");
    hub.dispatchEvent(DBEvents("f"));
    QVERIFY(secondRan);
}

QTEST_GUILESS_MAIN(SingletonAndEventsTest)
#include "test_SingletonAndEvents.moc"
