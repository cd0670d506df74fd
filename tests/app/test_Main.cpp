// Start-up and launch requests, driven through a fake window over the real download view
// controller and a real database: the six steps in order, each failure said and passed by, a
// start URL that fills the form, later URLs that go to this run's temporary queue (found by its
// id, never a queue the user made; a new one when it was removed, finished or started), two URLs
// before the download view exists, an invocation without arguments, and a refused queue; what
// is not an http or https URL changes nothing; the reply to each invocation says how it ended.
#include "Main.h"
#include "MainShell.h"
#include "component/downloader/webdownload/downloader.h"
#include "platform/VarnError.h"
#include "platform/channel/InvocationChannel.h"
#include "support/TestStore.h"
#include "tables/VARNDBManager.h"
#include "utils/db/RawDatabase.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "utils/mobileUtils/OrientationManager.h"
#include "utils/mobileUtils/OrientationSurface.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

using namespace varn;
using ui::Main;
using vo::QueueEntry;
using vo::QueueRecord;

namespace {

class FakeSurface : public ui::OrientationSurface {
public:
    bool reportsOrientation() const override { return true; }
    void setDisplayOrientation(Orientation) override {}
};

// The window as start-up sees it. Pushing makes a real download view controller (no QML) and
// completes its creation, as the navigator does, unless the test makes views by hand.
class FakeShell : public ui::MainShell {
public:
    ui::OrientationSurface* displaySurface() override {
        steps << QStringLiteral("orientation?");
        return &surface;
    }
    QObject* anchor() override { return &anchorObject; }
    void showStartupError(const QString& message) override { startupErrors << message; }
    void pushDownloadView() override {
        ++pushes;
        steps << QStringLiteral("push");
        if (makeViewsOnPush && !viewOnTop)
            makeView();
    }
    void showMessage(const QString& message) override { messages << message; }
    void bringUp() override { ++bringUps; }

    // The download view completes its creation now.
    downloader* makeView() {
        auto view = std::make_unique<downloader>();
        QObject::connect(view.get(), &downloader::launchMessage,
                         [this](const QString& text) { messages << text; });
        view->setTrackWidth(300);
        view->completeCreation();
        views.push_back(std::move(view));
        viewOnTop = true;
        return views.back().get();
    }
    // The user goes back to Home: the navigator drops the download view.
    void backToHome() {
        views.clear();
        viewOnTop = false;
    }
    downloader* view() const { return views.empty() ? nullptr : views.back().get(); }

    FakeSurface surface;
    QObject anchorObject;
    QStringList steps;
    QStringList startupErrors;
    QStringList messages;
    int pushes = 0;
    int bringUps = 0;
    bool makeViewsOnPush = true;
    bool viewOnTop = false;
    std::vector<std::unique_ptr<downloader>> views;
};

} // namespace

class test_Main : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startupRunsTheStepsInOrder();
    void aFailingUpdateCheckKeepsTheRestRunning();
    void aStoreErrorIsSaidAndStartupGoesOn();
    void startupRunsOnce();
    void startWithAUrlFillsTheFormAndMakesNoQueue();
    void aUrlWhileTheViewExistsMakesATemporaryQueue();
    void aSecondUrlJoinsTheSameQueue();
    void onlyTheFirstArgumentIsUsed();
    void aUrlAfterAnInvocationWithoutArgumentsStartsANewQueue();
    void anInvocationWithoutArgumentsClearsThePendingRequest();
    void twoUrlsBeforeTheViewExists();
    void aLaterUrlNeverJoinsAQueueTheUserMade();
    void aLaterUrlAfterTheTempQueueWasRemovedMakesANewOne();
    void aTempQueueRemovedByAnotherProgramGetsNoUrl();
    void aFinishedOrStartedTempQueueTakesNoMoreUrls();
    void afterGoingHomeALaterUrlStillGoesToAQueue();
    void urlsForwardedDuringStartupWaitForTheDownloadView();
    void aRefusedQueueIsSaidWithItsUrl();
    void whatIsNotAUrlIsRefusedAndChangesNothing_data();
    void whatIsNotAUrlIsRefusedAndChangesNothing();
    void theReplySaysHowEachInvocationEnded();
    void getQueueObjectAddsAnEntry();

private:
    Main::Services services() {
        Main::Services s;
        s.startUpdateCheck = [this](QObject* anchor) {
            m_shell->steps << QStringLiteral("update");
            QCOMPARE(anchor, &m_shell->anchorObject);
            // Step 1 ran before: the display already follows.
            QVERIFY(ui::OrientationManager::instance().isFollowing());
        };
        s.openStore = [this] {
            m_shell->steps << QStringLiteral("store");
            return m_storeError;
        };
        s.sendInstallNotification = [this] { m_shell->steps << QStringLiteral("install"); };
        return s;
    }
    std::unique_ptr<Main> makeMain(const QStringList& startArguments = {}) {
        return std::make_unique<Main>(*m_shell, startArguments, services());
    }
    static db::TableListModel* queues() { return vo::orvaneVo::instance().dbdownloadqueuedata(); }
    static QStringList urlsOf(const db::Record& queue) {
        QStringList urls;
        for (const db::Record& entry : QueueRecord::entries(queue))
            urls << QueueEntry::url(entry);
        return urls;
    }
    // Records the reply an invocation gets ("<none>" until it comes).
    static Main::Reply recording(QString& into) {
        into = QStringLiteral("<none>");
        return [&into](const QString& refusal) { into = refusal; };
    }
    static QVariant linkedId() {
        const auto request = vo::orvaneVo::instance().invokedObject();
        if (!request || !request->invokedQue())
            return {};
        return request->invokedQue()->value(QueueRecord::ID);
    }

    std::unique_ptr<test::TestStore> m_store;
    std::unique_ptr<FakeShell> m_shell;
    QString m_storeError;
};

void test_Main::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
}

void test_Main::init() {
    m_store = std::make_unique<test::TestStore>();
    m_shell = std::make_unique<FakeShell>();
    m_storeError.clear();
    downloader::forgetCreationForTests();
}

void test_Main::cleanup() {
    m_shell.reset();
    ui::OrientationManager::release();
    m_store.reset();
}

void test_Main::startupRunsTheStepsInOrder() {
    auto app = makeMain();
    QSignalSpy finished(app.get(), &Main::startupFinished);
    app->applicationComplete(nullptr);
    QCOMPARE(m_shell->steps, (QStringList{"orientation?", "update", "store", "install", "push"}));
    QCOMPARE(finished.size(), 1);
    QVERIFY(app->hasStarted());
    QVERIFY(app->storeError().isEmpty());
    QVERIFY(m_shell->startupErrors.isEmpty());
    QCOMPARE(ui::OrientationManager::instance().surface(), &m_shell->surface);
    // Home below, the download view on top, no launch request, no queue.
    QCOMPARE(m_shell->views.size(), size_t(1));
    QVERIFY(downloader::createdInThisRun());
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
    QCOMPARE(queues()->count(), 0);
    QVERIFY(m_shell->messages.isEmpty());
}

void test_Main::aFailingUpdateCheckKeepsTheRestRunning() {
    Main::Services s = services();
    s.startUpdateCheck = [](QObject*) { throw VarnError("update/update-native.xml is missing"); };
    Main app(*m_shell, {}, s);
    app.applicationComplete(nullptr);
    QCOMPARE(m_shell->steps, (QStringList{"orientation?", "store", "install", "push"}));
}

void test_Main::aStoreErrorIsSaidAndStartupGoesOn() {
    m_storeError = QStringLiteral("Cannot open the database /h/varnhistory.db: not a database");
    auto app = makeMain({"https://example.org/a.zip"});
    app->applicationComplete(nullptr);
    QCOMPARE(app->storeError(), m_storeError);
    QCOMPARE(m_shell->startupErrors.size(), 1);
    QVERIFY(m_shell->startupErrors.first().contains("/h/varnhistory.db"));
    // The start URL asks for the download view, then step 5 does: one view, on top.
    QCOMPARE(m_shell->steps,
             (QStringList{"orientation?", "update", "store", "install", "push", "push"}));
    QCOMPARE(m_shell->views.size(), size_t(1));
    // The form still takes the start URL: downloads work without the database.
    QCOMPARE(m_shell->view()->urlText(), QStringLiteral("https://example.org/a.zip"));
}

void test_Main::startupRunsOnce() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->applicationComplete(nullptr);
    QCOMPARE(m_shell->steps.count("store"), 1);
    QCOMPARE(m_shell->views.size(), size_t(1));
}

void test_Main::startWithAUrlFillsTheFormAndMakesNoQueue() {
    auto app = makeMain({"https://example.org/file.zip"});
    app->applicationComplete(nullptr);
    // A single download view, on the form, with the URL and the start message.
    QCOMPARE(m_shell->views.size(), size_t(1));
    downloader* view = m_shell->view();
    QCOMPARE(view->viewState(), vo::orvaneVARNConstants::DOWNLOADER_UI_VIEW_STATE);
    QCOMPARE(view->urlText(), QStringLiteral("https://example.org/file.zip"));
    QCOMPARE(m_shell->messages, QStringList{Main::formMessage()});
    QCOMPARE(Main::formMessage(),
             QStringLiteral(" Press Ok to remove this message and Press Start "
                            "Download button to continue downloading content."));
    // The request is consumed; nothing downloads until Start is pressed; no queue.
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
    QVERIFY(!view->isDownloading());
    QCOMPARE(queues()->count(), 0);
}

void test_Main::aUrlWhileTheViewExistsMakesATemporaryQueue() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    QCOMPARE(queues()->count(), 1);
    const db::Record queue = queues()->at(0);
    const QString name = queue.value(QueueRecord::QUEUE_NAME).toString();
    QVERIFY2(name.startsWith("temp-"), qPrintable(name));
    QCOMPARE(name, "temp-" + queue.value(QueueRecord::QUEUE_DATE).toString());
    QCOMPARE(QueueRecord::count(queue), 1);
    QCOMPARE(queue.value(QueueRecord::QUEUE_SUCCESS).toBool(), false);
    const QList<db::Record> entries = QueueRecord::entries(queue);
    QCOMPARE(entries.size(), 1);
    QVERIFY(db::Record::sameValue(entries.first().value(QueueEntry::ID), 1));
    QCOMPARE(QueueEntry::url(entries.first()), QStringLiteral("https://example.org/one.zip"));
    QCOMPARE(QueueEntry::success(entries.first()), false);
    QCOMPARE(m_shell->messages, QStringList{Main::queuedMessage(name)});
    QCOMPARE(Main::queuedMessage(name),
             " Press Ok to remove this message. Your download request is Queued to process "
             "later. Press Existing Queue button and select " +
                 name);
    // The link names the stored queue; the form is left as it was.
    QVERIFY(db::Record::sameValue(linkedId(), queue.value(QueueRecord::ID)));
    QVERIFY(m_shell->view()->urlText().isEmpty());
    QCOMPARE(m_shell->views.size(), size_t(1));
    QCOMPARE(m_shell->bringUps, 1);
}

void test_Main::aSecondUrlJoinsTheSameQueue() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 1);
    const db::Record queue = queues()->at(0);
    QCOMPARE(QueueRecord::count(queue), 2);
    const db::Record map = QueueRecord::entryMap(queue);
    const auto second = db::Record::fromVariant(map.value("1"));
    QVERIFY(second);
    QVERIFY(db::Record::sameValue(second->value(QueueEntry::ID), 2));
    QCOMPARE(QueueEntry::url(*second), QStringLiteral("https://example.org/two.zip"));
    const QString name = queue.value(QueueRecord::QUEUE_NAME).toString();
    QCOMPARE(m_shell->messages,
             (QStringList{Main::queuedMessage(name), Main::queuedMessage(name)}));
    QVERIFY(db::Record::sameValue(linkedId(), queue.value(QueueRecord::ID)));
    // The table holds the longer queue: read back from the file.
    db::dataBaseManager::shutdown();
    vo::orvaneVo::release();
    VARNDBManager::release();
    VARNDBManager::instance().initDB();
    QCOMPARE(queues()->count(), 1);
    QVERIFY(db::Record::sameValue(queues()->at(0).value(QueueRecord::QUEUE_COUNT), 2));
    QCOMPARE(urlsOf(queues()->at(0)),
             (QStringList{"https://example.org/one.zip", "https://example.org/two.zip"}));
}

void test_Main::onlyTheFirstArgumentIsUsed() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip", "https://example.org/x.zip"});
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/one.zip"});
}

void test_Main::aUrlAfterAnInvocationWithoutArgumentsStartsANewQueue() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    app->handleInitializationArgs({});
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 2);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/one.zip"});
    QCOMPARE(urlsOf(queues()->at(1)), QStringList{"https://example.org/two.zip"});
    QVERIFY(db::Record::sameValue(linkedId(), queues()->at(1).value(QueueRecord::ID)));
    QCOMPARE(m_shell->messages.size(), 2);
}

void test_Main::anInvocationWithoutArgumentsClearsThePendingRequest() {
    m_shell->makeViewsOnPush = false; // the view is not there yet: the request waits
    auto app = makeMain();
    app->handleInitializationArgs({"https://example.org/one.zip"});
    app->handleInitializationArgs({"https://example.org/two.zip"}); // waits behind the first
    QVERIFY(vo::orvaneVo::instance().invokedObject()->invoked());
    app->handleInitializationArgs({});
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
    // It only brings the window up: no view, no queue, no message.
    QCOMPARE(m_shell->bringUps, 3);
    QCOMPARE(m_shell->pushes, 2);
    QCOMPARE(queues()->count(), 0);
    QVERIFY(m_shell->messages.isEmpty());
    // The view made now opens on the form, empty, and neither URL is queued.
    QVERIFY(m_shell->makeView()->urlText().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(queues()->count(), 0);
    QVERIFY(m_shell->messages.isEmpty());
}

void test_Main::twoUrlsBeforeTheViewExists() {
    m_shell->makeViewsOnPush = false;
    auto app = makeMain();
    app->handleInitializationArgs({"https://example.org/first.zip"});
    app->handleInitializationArgs({"https://example.org/second.zip"});
    // The first waits for the form; the second is neither dropped nor put in its place.
    const auto request = vo::orvaneVo::instance().invokedObject();
    QVERIFY(request && request->invoked());
    QCOMPARE(request->invokedStr(), QStringLiteral("https://example.org/first.zip"));
    QCOMPARE(queues()->count(), 0);
    QCOMPARE(m_shell->pushes, 2);
    QCoreApplication::processEvents();
    QCOMPARE(queues()->count(), 0);

    // The download view completes its creation: the first URL fills the form, then the second
    // goes to a temporary queue.
    downloader* view = m_shell->makeView();
    QCOMPARE(view->urlText(), QStringLiteral("https://example.org/first.zip"));
    QTRY_COMPARE(queues()->count(), 1);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/second.zip"});
    const QString name = queues()->at(0).value(QueueRecord::QUEUE_NAME).toString();
    QCOMPARE(m_shell->messages, (QStringList{Main::formMessage(), Main::queuedMessage(name)}));
    QCOMPARE(view->urlText(), QStringLiteral("https://example.org/first.zip"));
}

void test_Main::aLaterUrlNeverJoinsAQueueTheUserMade() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    // The user saves a queue of their own: it is now the last one.
    VARNDBManager::instance().addQueue(QueueRecord::make("mine", {"https://example.org/m.zip"}));
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 2);
    QCOMPARE(urlsOf(queues()->at(0)),
             (QStringList{"https://example.org/one.zip", "https://example.org/two.zip"}));
    QCOMPARE(queues()->at(1).value(QueueRecord::QUEUE_NAME).toString(), QStringLiteral("mine"));
    QCOMPARE(urlsOf(queues()->at(1)), QStringList{"https://example.org/m.zip"});
    QCOMPARE(QueueRecord::count(queues()->at(1)), 1);
}

void test_Main::aLaterUrlAfterTheTempQueueWasRemovedMakesANewOne() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    const QVariant firstId = queues()->at(0).value(QueueRecord::ID);
    VARNDBManager::instance().addQueue(QueueRecord::make("mine", {"https://example.org/m.zip"}));
    VARNDBManager::instance().deleteQueue(queues()->at(0)); // "Remove Selected Queue"
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 2);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/m.zip"});
    const db::Record fresh = queues()->at(1);
    QVERIFY(fresh.value(QueueRecord::QUEUE_NAME).toString().startsWith("temp-"));
    QCOMPARE(urlsOf(fresh), QStringList{"https://example.org/two.zip"});
    QVERIFY(!db::Record::sameValue(fresh.value(QueueRecord::ID), firstId));
    QVERIFY(db::Record::sameValue(linkedId(), fresh.value(QueueRecord::ID)));
    // Also when the list is empty.
    VARNDBManager::instance().dropQueueTable();
    app->handleInitializationArgs({"https://example.org/three.zip"});
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/three.zip"});
}

// varn-cli removed the temporary queue the app still lists: the next URL is not "queued" into a
// row that no longer exists (and lost at the next start); a new temporary queue holds it.
void test_Main::aTempQueueRemovedByAnotherProgramGetsNoUrl() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    const QVariant firstId = queues()->at(0).value(QueueRecord::ID);
    {
        RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
        QVERIFY(other.exec("DELETE FROM varndownloadQue"));
    }
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 1);
    const db::Record fresh = queues()->at(0);
    QVERIFY(!db::Record::sameValue(fresh.value(QueueRecord::ID), firstId));
    QCOMPARE(urlsOf(fresh), QStringList{"https://example.org/two.zip"});
    QVERIFY(db::Record::sameValue(linkedId(), fresh.value(QueueRecord::ID)));
    // What the file holds, as the next start reads it.
    RawDatabase other(VARNDBManager::databaseFile(), VARNDBManager::DB_PWD().toUtf8());
    QCOMPARE(other.scalar("SELECT COUNT(*) FROM varndownloadQue").toInt(), 1);
}

void test_Main::aFinishedOrStartedTempQueueTakesNoMoreUrls() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    // The queue list starts it: its run holds its entries, so it is not made longer meanwhile.
    vo::orvaneVo::instance().setExecutingQueueElement(QueueRecord::processingCopy(queues()->at(0)));
    app->handleInitializationArgs({"https://example.org/two.zip"});
    QCOMPARE(queues()->count(), 2);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/one.zip"});
    QCOMPARE(urlsOf(queues()->at(1)), QStringList{"https://example.org/two.zip"});
    // A finished queue takes none either.
    db::Record finished = queues()->at(1).shallowCopy();
    finished.set(QueueRecord::QUEUE_SUCCESS, true);
    VARNDBManager::instance().updateQueue(finished);
    app->handleInitializationArgs({"https://example.org/three.zip"});
    QCOMPARE(queues()->count(), 3);
    QCOMPARE(urlsOf(queues()->at(1)), QStringList{"https://example.org/two.zip"});
    QCOMPARE(urlsOf(queues()->at(2)), QStringList{"https://example.org/three.zip"});
}

void test_Main::afterGoingHomeALaterUrlStillGoesToAQueue() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    m_shell->backToHome();
    QCOMPARE(downloader::instance(), nullptr);
    const int pushes = m_shell->pushes;
    app->handleInitializationArgs({"https://example.org/one.zip"});
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(m_shell->pushes, pushes); // shown over Home, no download view pushed
    QCOMPARE(m_shell->messages.size(), 1);
    QVERIFY(!vo::orvaneVo::instance().invokedObject()->invoked());
}

void test_Main::urlsForwardedDuringStartupWaitForTheDownloadView() {
    QTemporaryDir run;
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    platform::InvocationChannel::Claim claim = platform::InvocationChannel::claim({});
    QCOMPARE(claim.outcome, platform::InvocationChannel::Claim::Outcome::Primary);
    QVERIFY(claim.channel->listen());
    // A second start hands over a URL while this one is still starting: it waits, unanswered.
    std::atomic<bool> forwarded{false};
    std::thread second([&] {
        forwarded = platform::InvocationChannel::claim({"https://example.org/early.zip"}).outcome ==
                    platform::InvocationChannel::Claim::Outcome::Forwarded;
    });
    QTRY_COMPARE_WITH_TIMEOUT(claim.channel->waitingCount(), 1, 10000);
    QCOMPARE(queues()->count(), 0);

    auto app = makeMain({"https://example.org/start.zip"});
    app->applicationComplete(claim.channel.get());
    // The start's own URL is in the form; the forwarded one goes to a queue once the view is
    // there, and only then does its sender hear that it was handed over.
    QTRY_COMPARE_WITH_TIMEOUT(forwarded.load(), true, 10000);
    second.join();
    QCOMPARE(m_shell->views.size(), size_t(1));
    QCOMPARE(m_shell->view()->urlText(), QStringLiteral("https://example.org/start.zip"));
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/early.zip"});
    QCOMPARE(m_shell->messages.size(), 2);
}

void test_Main::aRefusedQueueIsSaidWithItsUrl() {
    auto app = makeMain();
    app->applicationComplete(nullptr);
    // The database is gone (as when it could not be opened at start).
    db::dataBaseManager::shutdown();
    app->handleInitializationArgs({"https://example.org/one.zip"});
    QCOMPARE(m_shell->messages.size(), 1);
    QVERIFY2(m_shell->messages.first().contains("https://example.org/one.zip"),
             qPrintable(m_shell->messages.first()));
    QVERIFY(m_shell->messages.first().startsWith("The download request could not be queued"));
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
    // Its sender hears why, too.
    QString reply;
    app->handleInitializationArgs({"https://example.org/two.zip"}, recording(reply));
    QVERIFY(reply != "<none>" && !reply.isEmpty());
    QVERIFY2(m_shell->messages.last().contains(reply), qPrintable(reply));
}

void test_Main::whatIsNotAUrlIsRefusedAndChangesNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("a word") << QStringList{"notaurl"} << "\"notaurl\" is not an http or https";
    QTest::newRow("ftp") << QStringList{"ftp://example.org/a"} << "is not an http or https";
    QTest::newRow("file") << QStringList{"file:///etc/shadow"} << "is not an http or https";
    QTest::newRow("javascript") << QStringList{"javascript:alert(1)"} << "is not an http";
    QTest::newRow("empty") << QStringList{""} << "no URL was given";
    QTest::newRow("an option") << QStringList{"--platform"} << "unknown option";
    QTest::newRow("--help") << QStringList{"--help"} << "takes a URL, not --help";
    QTest::newRow("a NUL") << QStringList{QStringLiteral("https://example.org/a\u0000b")}
                           << "control characters";
}

// Whatever arrives is checked as the command line is: a refused invocation is answered with its
// reason and leaves the queues, the form, the pending request and the screen as they were.
void test_Main::whatIsNotAUrlIsRefusedAndChangesNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    auto app = makeMain();
    app->applicationComplete(nullptr);
    app->handleInitializationArgs({"https://example.org/one.zip"});
    const QVariant linked = linkedId();
    const int bringUps = m_shell->bringUps;
    QString reply;
    app->handleInitializationArgs(arguments, recording(reply));
    QVERIFY2(reply.contains(says), qPrintable(reply));
    QCOMPARE(queues()->count(), 1);
    QCOMPARE(urlsOf(queues()->at(0)), QStringList{"https://example.org/one.zip"});
    QVERIFY(db::Record::sameValue(linkedId(), linked));
    QCOMPARE(m_shell->messages.size(), 1);
    QCOMPARE(m_shell->bringUps, bringUps);
    // Before the view exists, too: no request for the form.
    downloader::forgetCreationForTests();
    vo::orvaneVo::instance().setInvokedObject(std::nullopt);
    app->handleInitializationArgs(arguments, recording(reply));
    QVERIFY(reply.contains(says));
    QVERIFY(!vo::orvaneVo::instance().invokedObject());
}

void test_Main::theReplySaysHowEachInvocationEnded() {
    m_shell->makeViewsOnPush = false;
    auto app = makeMain();
    QString form, waiting, setAside, queued, bare;
    app->handleInitializationArgs({"https://example.org/form.zip"}, recording(form));
    QCOMPARE(form, QString()); // in the form
    app->handleInitializationArgs({"https://example.org/waits.zip"}, recording(waiting));
    QCoreApplication::processEvents();
    QCOMPARE(waiting, QStringLiteral("<none>")); // not stored yet: no answer yet
    m_shell->makeView();
    QTRY_COMPARE(queues()->count(), 1);
    QCOMPARE(waiting, QString()); // answered once stored
    // One set aside by an invocation without arguments hears so.
    downloader::forgetCreationForTests();
    m_shell->backToHome();
    vo::orvaneVo::instance().setInvokedObject(std::nullopt);
    app->handleInitializationArgs({"https://example.org/form2.zip"});
    app->handleInitializationArgs({"https://example.org/aside.zip"}, recording(setAside));
    app->handleInitializationArgs({}, recording(bare));
    QCOMPARE(bare, QString());
    QVERIFY2(setAside.contains("set it aside"), qPrintable(setAside));
    m_shell->makeView();
    app->handleInitializationArgs({"https://example.org/queued.zip"}, recording(queued));
    QCOMPARE(queued, QString());
    QCOMPARE(queues()->count(), 2);
}

void test_Main::getQueueObjectAddsAnEntry() {
    db::Record entries;
    const db::Record returned = Main::getQueueObject(0, "https://example.org/a", entries);
    QVERIFY(returned.sameObject(entries));
    Main::getQueueObject(1, "https://example.org/b", entries);
    QCOMPARE(entries.positionKeys(), (QStringList{"0", "1"}));
    const auto second = db::Record::fromVariant(entries.value("1"));
    QVERIFY(db::Record::sameValue(second->value(QueueEntry::ID), 2));
    QCOMPARE(QueueEntry::url(*second), QStringLiteral("https://example.org/b"));
    QCOMPARE(QueueEntry::success(*second), false);
    QVERIFY(!second->value(QueueEntry::DATE).toString().isEmpty());
}

QTEST_MAIN(test_Main)
#include "test_Main.moc"
