// The typed-notification hub: delivery by type text in attach order, the three ways a listener
// ends, and a failing listener that must not silence the others.
#include "platform/VarnError.h"
#include "vo/NotificationHub.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <memory>

using varn::vo::Notification;
using varn::vo::NotificationHub;

namespace {

// Records what each named listener received, as "name:type:data".
struct Journal {
    // All listeners of one journal write to this one list, so it shows the order of delivery
    // between them as well as what each received.
    QStringList lines;
    // The returned listener copies the name but points to this journal, so the journal must be
    // alive whenever the listener is called.
    NotificationHub::Listener listener(const QString& name) {
        return [this, name](const Notification& n) {
            lines << name + ':' + n.type + ':' + n.data.toString();
        };
    }
};

} // namespace

// Each test has its own hub, journal and context objects, so no listener is carried over from one
// test to the next.
class test_NotificationHub : public QObject {
    Q_OBJECT

private slots:
    void deliversByTypeInAttachOrder();
    void listenerEnds_data();
    void listenerEnds();
    void failingListenerEndsOnlyItself();
    void listenersChangeDuringDispatch();
};

void test_NotificationHub::deliversByTypeInAttachOrder() {
    NotificationHub hub;
    Journal journal;
    QObject context;
    QVERIFY(!hub.hasListeners("dbupdatedone"));
    hub.dispatch("dbupdatedone", 1); // nobody listens: nothing happens
    hub.addListener("dbupdatedone", &context, journal.listener("a"));
    hub.addListener("dbpopulated", &context, journal.listener("b"));
    // With no context there is no object whose end would remove this listener.
    hub.addListener("dbupdatedone", nullptr, journal.listener("c"));
    QVERIFY(hub.hasListeners("dbupdatedone"));
    // One letter short of the type: the whole text has to match, not its beginning.
    QVERIFY(!hub.hasListeners("dbupdatedon"));
    hub.dispatch("dbupdatedone", 2);
    // The other form of dispatch takes a ready notification. Type and data reach the listener just
    // as they do from the two-argument form.
    hub.dispatch(Notification{"dbpopulated", QStringLiteral("rows")});
    QCOMPARE(journal.lines,
             QStringList({"a:dbupdatedone:2", "c:dbupdatedone:2", "b:dbpopulated:rows"}));
}

void test_NotificationHub::listenerEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("removed by its attachment") << "attachment";
    QTest::newRow("removed by type and context") << "context";
    QTest::newRow("context destroyed") << "destroyed";
    QTest::newRow("all of the type removed") << "all";
}

// The ended listener hears nothing more; a listener of another context or type is kept unless
// every listener of the type was removed.
void test_NotificationHub::listenerEnds() {
    QFETCH(QString, how);
    NotificationHub hub;
    Journal journal;
    // Held by pointer so that the test can destroy this context while the hub and the other
    // context live on.
    auto gone = std::make_unique<QObject>();
    QObject kept;
    const auto attachment = hub.addListener("StreamGone", gone.get(), journal.listener("gone"));
    // Same context as the ended listener but another type, so it shows whether an ending reaches
    // further than it should.
    hub.addListener("StreamLive", gone.get(), journal.listener("other-type"));
    hub.addListener("StreamGone", &kept, journal.listener("kept"));
    // The four ways differ in reach: the attachment ends one listener, type and context end those
    // matching both, destroying the context ends its listeners of every type, and a null context
    // ends all listeners of the type.
    if (how == "attachment")
        QVERIFY(hub.removeListener(attachment));
    else if (how == "context")
        hub.removeListeners("StreamGone", gone.get());
    else if (how == "destroyed")
        gone.reset();
    else
        hub.removeListeners("StreamGone", nullptr);
    // Sent without data, so the recorded lines end with the colon.
    hub.dispatch("StreamGone");
    hub.dispatch("StreamLive");
    QStringList expected;
    if (how != "all")
        expected << "kept:StreamGone:";
    // Only destroying the context also ends its StreamLive listener; the other ways are all tied
    // to StreamGone.
    if (how != "destroyed")
        expected << "other-type:StreamLive:";
    QCOMPARE(journal.lines, expected);
    QCOMPARE(hub.hasListeners("StreamGone"), how != "all");
}

// The two failing listeners stand between two good ones, so the last line of the journal proves
// that delivery went on past both.
void test_NotificationHub::failingListenerEndsOnlyItself() {
    NotificationHub hub;
    Journal journal;
    QObject context;
    hub.addListener("chunkProgress", &context, journal.listener("before"));
    hub.addListener("chunkProgress", &context, [](const Notification&) {
        throw varn::VarnError(QStringLiteral("handler failed"));
    });
    // An int is not an exception class and has no message, so the hub has to catch everything and
    // not only its own error type.
    hub.addListener("chunkProgress", &context, [](const Notification&) { throw 42; });
    hub.addListener("chunkProgress", &context, journal.listener("after"));
    // Expected warnings must be announced before the dispatch, and the test fails if one of them
    // does not come. The first has to carry the error's text, while the second only has to name
    // the type and end with "failed".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("chunkProgress.*handler failed"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("chunkProgress.*failed$"));
    hub.dispatch("chunkProgress", 7);
    QCOMPARE(journal.lines, QStringList({"before:chunkProgress:7", "after:chunkProgress:7"}));
}

// A listener that removes itself is not called again; one added during a dispatch hears the
// next dispatch.
void test_NotificationHub::listenersChangeDuringDispatch() {
    NotificationHub hub;
    Journal journal;
    QObject context;
    // The listener needs its own connection, which exists only once addListener() has returned.
    // The shared holder is captured empty and filled by the assignment, before any dispatch can
    // run the listener.
    auto self = std::make_shared<QMetaObject::Connection>();
    *self = hub.addListener("dbpopulated", &context, [&, self](const Notification& n) {
        journal.lines << "once:" + n.data.toString();
        hub.removeListener(*self);
        hub.addListener("dbpopulated", &context, journal.listener("late"));
    });
    // The first dispatch writes "once:1" and swaps the listener for the late one; the second must
    // reach only the late one.
    hub.dispatch("dbpopulated", 1);
    hub.dispatch("dbpopulated", 2);
    QCOMPARE(journal.lines.first(), QStringLiteral("once:1"));
    QVERIFY(journal.lines.contains("late:dbpopulated:2"));
    // A second "once" line would mean that the removed listener was still called.
    QCOMPARE(journal.lines.filter("once").size(), 1);
}

QTEST_GUILESS_MAIN(test_NotificationHub)
#include "test_NotificationHub.moc"
