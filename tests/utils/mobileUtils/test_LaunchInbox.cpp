/*
 * Checks the hand-over of argument lists from posting threads to one subscriber. Each test builds
 * its own inbox, posts lists to it and lets the event loop run, because delivery is queued and not
 * a direct call. Lists posted while nobody is subscribed wait in the inbox for the next
 * subscriber. Handlers write to locals of the test, so most tests unsubscribe before those locals
 * go.
 */
#include "utils/mobileUtils/intents/LaunchInbox.h"

#include <QTest>
#include <QThread>
#include <thread>
#include <vector>

using varn::ui::LaunchInbox;

namespace {

// Has no lock: the handler is expected to run on the main thread, which is also where the tests
// read it.
struct Received {
    QList<QStringList> arguments;
    bool allOnMainThread = true;
};

// The handler holds a reference, so the Received must outlive the subscription. The tests declare
// it after the inbox, so it is destroyed first, and unsubscribe() has to come before that.
LaunchInbox::Handler recorder(Received& received) {
    return [&received](const QStringList& arguments) {
        received.arguments.append(arguments);
        // One delivery on a wrong thread turns the flag false for good.
        received.allOnMainThread &= QThread::currentThread() == qApp->thread();
    };
}

} // namespace

// Launch arguments posted by the system (on Android from a Java thread, the first one before
// start-up subscribes) reach the subscriber on its thread, each once and in order.
class TestLaunchInbox : public QObject {
    Q_OBJECT
private slots:
    void waitingInvocationsReachTheLateSubscriber() {
        LaunchInbox inbox;
        inbox.post({QStringLiteral("https://example.org/first")});
        // An empty list is an invocation too and must be delivered, not skipped.
        inbox.post({});
        inbox.post({QStringLiteral("https://example.org/second")});
        Received received;
        inbox.subscribe(this, recorder(received));
        QVERIFY(received.arguments.isEmpty()); // from the event loop, never inside subscribe
        QTRY_COMPARE(received.arguments.size(), 3);
        QCOMPARE(received.arguments,
                 (QList<QStringList>{{QStringLiteral("https://example.org/first")},
                                     {},
                                     {QStringLiteral("https://example.org/second")}}));
        // With the waiting lists delivered, a new post must still arrive, and after them.
        inbox.post({QStringLiteral("later")});
        QTRY_COMPARE(received.arguments.size(), 4);
        QCOMPARE(received.arguments.last(), QStringList{QStringLiteral("later")});
        inbox.unsubscribe();
    }

    void postsFromOtherThreadsArriveOnTheSubscribersThread() {
        LaunchInbox inbox;
        Received received;
        constexpr int threads = 4;
        constexpr int perThread = 50;
        std::vector<std::thread> posters;
        // Half of them start before the subscription, so both paths race.
        for (int t = 0; t < threads; ++t) {
            if (t == threads / 2)
                inbox.subscribe(this, recorder(received));
            // t is copied because the loop goes on changing it; the inbox can be a reference
            // because the threads are joined before it goes.
            posters.emplace_back([&inbox, t] {
                for (int i = 0; i < perThread; ++i)
                    inbox.post({QString::number(t), QString::number(i)});
            });
        }
        // join() blocks the main thread, so no handler can run meanwhile; a post() that waited for
        // its delivery would hang here.
        for (std::thread& poster : posters)
            poster.join();
        QTRY_COMPARE(received.arguments.size(), threads * perThread);
        QVERIFY(received.allOnMainThread);
        // The number expected next from each poster. Posters may interleave freely: after {"1",
        // "0"} next[1] is 1, whatever came from the others.
        QList<int> next(threads, 0);
        for (const QStringList& arguments : received.arguments) {
            const int t = arguments.at(0).toInt();
            QCOMPARE(arguments.at(1).toInt(), next[t]++); // each poster's order kept
        }
        inbox.unsubscribe();
    }

    void afterUnsubscribeInvocationsWaitForTheNextSubscriber() {
        LaunchInbox inbox;
        Received first;
        inbox.subscribe(this, recorder(first));
        inbox.unsubscribe();
        inbox.post({QStringLiteral("kept")});
        // Runs the event loop for a while, so that a wrong delivery to the first handler would
        // show.
        QTest::qWait(20);
        QVERIFY(first.arguments.isEmpty());
        Received second;
        inbox.subscribe(this, recorder(second));
        QTRY_COMPARE(second.arguments.size(), 1);
        QVERIFY(first.arguments.isEmpty());
        inbox.unsubscribe();
    }

    void aHandlerMayPostAgain() {
        LaunchInbox inbox;
        QStringList seen;
        // The inner post() runs while the outer delivery is still on the stack, so the inbox must
        // not hold a non-recursive lock during the call. Only the first delivery posts, or the
        // test would never end.
        inbox.subscribe(this, [&](const QStringList& arguments) {
            seen.append(arguments.value(0));
            if (seen.size() == 1)
                inbox.post({QStringLiteral("from the handler")});
        });
        inbox.post({QStringLiteral("outside")});
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("outside"), QStringLiteral("from the handler")}));
        inbox.unsubscribe();
    }

    void aGoneContextGetsNothing() {
        LaunchInbox inbox;
        int calls = 0;
        auto* context = new QObject;
        inbox.subscribe(context, [&calls](const QStringList&) { ++calls; });
        inbox.post({QStringLiteral("x")});
        delete context; // before the queued delivery ran
        QTest::qWait(20);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestLaunchInbox)
#include "test_LaunchInbox.moc"
