// Endings reach the desktop's notification service: run on a session bus of its own
// (dbus-run-session) with a recording service (recording_notifications), real downloads from
// the loopback server through the download view's controller and the queue processor, and the
// real D-Bus calls between them.
#include "component/downloader/webdownload/downloader.h"
#include "session/QueueDownload.h"
#include "session/QueueStatus.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "utils/notifications/FreedesktopNotifier.h"
#include "utils/notifications/QueueRunNotices.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

// The list alternates action key and label, so these four strings are two actions; the key is what
// the service sends back when an action is clicked.
const QJsonArray kFileActions{"open", "Open", "show-in-folder", "Show in folder"};

} // namespace

// The recorder process and its file serve the whole class, while init() makes a new store and
// notifier for each test and empties the file, so call indexes start at 0 in every test. The tests
// run in declaration order, and the last one stops the recorder and starts it again.
class TestDesktopNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void finishedAndFailedDownloadsAreNotified();
    void theActionsOpenOrShowTheFinishedFile();
    void nothingWhileTheWindowIsActive();
    void aQueueRunSaysHowItEnded();
    void nothingWithoutTheService();

private:
    void startRecorder();
    QList<QJsonObject> calls() const;
    QJsonObject waitForCall(int index) const;
    void download(const QString& path, bool succeeds);
    void invoke(uint id, const QString& action) const;

    // The directory is declared before the recorder and so is destroyed after it, which keeps the
    // record file's place on disk for as long as the process object lives.
    TestHttpServer m_server;
    QByteArray m_body = TestHttpServer::makeBody(200000, 9);
    QTemporaryDir m_dir;
    QProcess m_recorder;
    std::unique_ptr<varn::test::TestStore> m_store;
    std::unique_ptr<FreedesktopNotifier> m_notifier;
    // Action key and file path of each action the notifier passed on, in order of arrival; the
    // handler set in init() fills it.
    QList<QPair<QString, QString>> m_actions;
    // The probe set in initTestCase() reads this flag at each query, so a test changes the
    // window's state by assigning it.
    bool m_windowActive = false;
};

// A skip here keeps all the tests from running, but cleanupTestCase() still runs and so must cope
// with a recorder that was never started.
void TestDesktopNotifications::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    TestResource r;
    r.body = m_body;
    // Only these two paths exist on the server; the tests use any other path, such as
    // /n/missing.pdf, to get a failed download.
    m_server.setResource("/n/report.pdf", r);
    m_server.setResource("/n/second.pdf", r);
    DesktopNotifier::setWindowActiveProbe([this] { return m_windowActive; });
    startRecorder();
}

// Used at the start and again by the last test, so it must work on a QProcess that has already run
// once. A failed check returns from this helper only, not from the test that called it.
void TestDesktopNotifications::startRecorder() {
    // The recorder's error output goes straight to the test's own, so its complaints show up in
    // the test log.
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(QStringLiteral(RECORDING_NOTIFICATIONS), {m_dir.filePath("calls.jsonl")});
    QVERIFY(m_recorder.waitForStarted());
    // A started process is not yet a service: a notification sent before the name is taken would
    // find nobody, so the wait is for the name itself.
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 FreedesktopNotifier::SERVICE),
                             20000);
}

// Runs before each test, and the recorder stays up across it: the file starts empty, but the ids
// the recorder hands out go on from the last test.
void TestDesktopNotifications::init() {
    m_store = std::make_unique<varn::test::TestStore>();
    m_notifier = std::make_unique<FreedesktopNotifier>();
    // Opening or showing a file is replaced by noting the request, so the tests can compare the
    // exact action and path.
    m_notifier->setActionHandler([this](const QString& action, const QString& path) {
        m_actions.append({action, path});
    });
    // Only a plain pointer is handed over; m_notifier stays the owner, and cleanup() ends the
    // installation by destroying it.
    DesktopNotifier::install(m_notifier.get());
    m_actions.clear();
    // Reset here as well as in the test that sets it, because a check failing halfway would leave
    // it true for the next test.
    m_windowActive = false;
    // Emptied, not removed: the recorder keeps appending to the file it opened.
    QFile(m_dir.filePath("calls.jsonl")).resize(0);
}

// Runs after failed tests too. The store goes last, so the notifier and the queue processor are
// let go while it still exists.
void TestDesktopNotifications::cleanup() {
    m_notifier.reset(); // uninstalls itself
    QueueDownload::release();
    m_store.reset();
}

void TestDesktopNotifications::cleanupTestCase() {
    // The probe's lambda holds this test object, so it is replaced before the object goes away.
    DesktopNotifier::setWindowActiveProbe({});
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.terminate();
        // Waiting lets the process close its file before the temporary directory is removed.
        m_recorder.waitForFinished();
    }
}

// Reads the whole file again on every call, since another process is adding to it; a file that
// cannot be opened counts as no calls yet.
QList<QJsonObject> TestDesktopNotifications::calls() const {
    QFile file(m_dir.filePath("calls.jsonl"));
    QList<QJsonObject> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Each record ends with a line break, so splitting two records gives three pieces, the last
    // one empty and skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

// An empty object when the call does not come (the comparison that follows then fails).
QJsonObject TestDesktopNotifications::waitForCall(int index) const {
    (void)QTest::qWaitFor([&] { return calls().size() > index; }, 20000);
    // value() gives a default object for an index past the end, where at() would stop the program.
    return calls().value(index);
}

// Runs one download through a view of its own and returns once it has ended. The checks in here
// leave only this helper when they fail, so the calling test goes on to its next line.
void TestDesktopNotifications::download(const QString& path, bool succeeds) {
    downloader view;
    view.setTrackWidth(300);
    view.completeCreation();
    view.setUrlText(m_server.url(path));
    view.buttonClickHandlers("startButton");
    // The wait keeps the event loop turning, which the download needs to make progress.
    QTRY_VERIFY_WITH_TIMEOUT(!view.isDownloading(), 20000);
    QCOMPARE(view.isDownloaded(), succeeds);
}

// Plays the user's click. The call blocks until the recorder has answered, but the ActionInvoked
// signal reaches the notifier through the event loop, so callers still have to wait for its
// effect.
void TestDesktopNotifications::invoke(uint id, const QString& action) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        FreedesktopNotifier::SERVICE, QStringLiteral("/recorder"),
        QStringLiteral("io.github.varn.test.NotificationRecorder"), QStringLiteral("Invoke"));
    call << id << action;
    // A wrong path, interface or method name comes back as an error message, not a reply, and
    // fails here.
    QCOMPARE(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
}

// Both endings land in the same file, so the finished download is call 0 and the failed one is
// call 1.
void TestDesktopNotifications::finishedAndFailedDownloadsAreNotified() {
    download("/n/report.pdf", true);
    const QJsonObject done = waitForCall(0);
    QCOMPARE(done.value("app_name").toString(), QString("VARN"));
    QCOMPARE(done.value("app_icon").toString(), QString("io.github.varn"));
    QCOMPARE(done.value("summary").toString(), QString("Download finished"));
    QCOMPARE(done.value("body").toString(), QString("report.pdf"));
    QCOMPARE(done.value("actions").toArray(), kFileActions);
    QCOMPARE(done.value("hints").toObject().value("desktop-entry").toString(),
             QString("io.github.varn"));

    download("/n/missing.pdf", false); // the server answers 404
    const QJsonObject failed = waitForCall(1);
    QCOMPARE(failed.value("summary").toString(), QString("Download failed"));
    QVERIFY2(failed.value("body").toString().contains("missing.pdf"),
             qPrintable(failed.value("body").toString()));
    QVERIFY2(failed.value("body").toString().contains("404"),
             qPrintable(failed.value("body").toString()));
    // A failed download leaves no file to open or show, so no actions are offered.
    QCOMPARE(failed.value("actions").toArray(), QJsonArray());
}

void TestDesktopNotifications::theActionsOpenOrShowTheFinishedFile() {
    download("/n/report.pdf", true);
    // The id is taken from the record and not assumed to be 1, because the recorder's counter runs
    // on from earlier tests.
    const uint finished = uint(waitForCall(0).value("id").toInteger());
    download("/n/missing.pdf", false);
    const uint failed = uint(waitForCall(1).value("id").toInteger());
    const QString file = m_store->filePath("docs/report.pdf");

    invoke(finished, "open");
    QTRY_COMPARE_WITH_TIMEOUT(m_actions.size(), 1, 20000);
    QCOMPARE(m_actions.first(), qMakePair(QString("open"), file));
    // Two clicks that must do nothing are followed by one that must count. Had either been acted
    // on, the list would hold more than two actions or end with the wrong one, so no fixed pause
    // is needed to show that they were ignored.
    invoke(finished + 100, "open"); // another application's notification
    invoke(failed, "open");
    invoke(finished, "show-in-folder");
    QTRY_COMPARE_WITH_TIMEOUT(m_actions.size(), 2, 20000);
    QCOMPARE(m_actions.last(), qMakePair(QString("show-in-folder"), file));
}

// The ending seen on screen is not announced again; the failure after it, with the window away,
// is the next call the service gets.
void TestDesktopNotifications::nothingWhileTheWindowIsActive() {
    m_windowActive = true;
    download("/n/report.pdf", true);
    m_windowActive = false;
    // The failure serves as a marker: if the finished download had been announced as well, it
    // would be call 0 and the summary would differ.
    download("/n/missing.pdf", false);
    QCOMPARE(waitForCall(0).value("summary").toString(), QString("Download failed"));
    QCOMPARE(calls().size(), 1);
}

// Of the three addresses the middle one is not on the server, so the run ends with two entries
// downloaded and one failed, which the notice must sum up in a single call.
void TestDesktopNotifications::aQueueRunSaysHowItEnded() {
    QueueRunNotices notices;
    QueueDownload& processor = QueueDownload::instance();
    processor.setScreen({{}, [](int at) { QueueStatus::update(at); }});
    const QStringList urls{m_server.url("/n/report.pdf"), m_server.url("/n/gone.pdf"),
                           m_server.url("/n/second.pdf")};
    VARNDBManager::instance().addQueue(vo::QueueRecord::make(QStringLiteral("papers"), urls));
    const db::TableListModel* queues = vo::orvaneVo::instance().dbdownloadqueuedata();
    // The queue just added is taken to be the last one in the list.
    const db::Record stored = queues->at(queues->count() - 1);
    // The run works on a processing copy of the stored queue, as the executing element.
    vo::orvaneVo::instance().setExecutingQueueElement(vo::QueueRecord::processingCopy(stored));
    const db::Record queue = *vo::orvaneVo::instance().executingQueueElement();
    // Set up before init() starts the run, so the signal cannot be missed.
    QSignalSpy ended(&processor, &QueueDownload::runEnded);
    processor.setQueueId(queue.value(vo::QueueRecord::ID).toString());
    // All entries are handed over before init() is called, in the order of their positions.
    for (const db::Record& entry : vo::QueueRecord::entries(queue))
        processor.setData(entry);
    processor.init();
    // Three downloads share this wait, so it is three times the limit of a single one.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);

    const QJsonObject call = waitForCall(0);
    QCOMPARE(call.value("summary").toString(), QString("Queue \u201cpapers\u201d failed"));
    // Only the fixed start is compared; the reason after the colon is left open.
    QVERIFY2(call.value("body").toString().startsWith("2 of 3 downloaded; 1 failed: "),
             qPrintable(call.value("body").toString()));
    QCOMPARE(call.value("actions").toArray(), QJsonArray());
    QCOMPARE(calls().size(), 1); // the entries' own endings are the queue's, told once
}

// A desktop without a notification service: the ending goes by without a word or a warning.
void TestDesktopNotifications::nothingWithoutTheService() {
    // The process ending and the bus dropping its name are separate events, so both are waited for
    // before a download is tried.
    m_recorder.terminate();
    QVERIFY(m_recorder.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 FreedesktopNotifier::SERVICE),
                             20000);
    // From here to the end of this test any warning is a failure, since the pattern matches every
    // text.
    QTest::failOnWarning(QRegularExpression(".*"));
    download("/n/report.pdf", true);
    download("/n/missing.pdf", false);
    // Nothing of them waits to be shown once a service comes: the next call is the first.
    startRecorder();
    // init() left the window inactive, so this notice is sent. An ending kept back from the two
    // downloads would come before it and take call 0.
    DesktopNotifier::tellIfAway(EndNotice{"after", "the service is back", {}});
    QCOMPARE(waitForCall(0).value("summary").toString(), QString("after"));
    QCOMPARE(calls().size(), 1);
}

// The main function made here sets up a core application without a GUI, so the test needs a
// session bus but no display.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
