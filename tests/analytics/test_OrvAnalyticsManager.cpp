// The analytics manager's rules: what is stored, what is sent and when the client is initialised;
// the install notification once per installation, across restarts and concurrent first starts;
// what a report may say about web addresses.
#include "RecordingAnalyticsClient.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/analytics/ReportScrubbing.h"
#include "vo/orvaneVARNConstants.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using varn::analytics::OrvAnalyticsManager;
using varn::test::RecordingAnalyticsClient;
using varn::vo::ErrorDetails;
using varn::vo::orvaneVARNConstants;

namespace {

// The concurrency test passes this word to its child processes and main() compares argv[1] with
// it, so both sides must keep using the same constant.
constexpr char kChildArgument[] = "--send-install-notification";

// The manager takes ownership of the client, so a test reads what was recorded through the lists
// it passes in. They are held by pointer: declare them before the manager, so that they are
// destroyed after it. details may stay null when a test looks at the calls alone.
std::unique_ptr<RecordingAnalyticsClient> recorder(QStringList* calls,
                                                   QList<QJsonObject>* details = nullptr) {
    return std::make_unique<RecordingAnalyticsClient>(calls, details);
}

// Only the URL varies, so a test can call this again with the same URL to build the value it
// expects back.
ErrorDetails downloadDetails(const QString& url) {
    return ErrorDetails::download("VARN/Download").isOld(true).fileURL(url).build();
}

// A start of the application that sends the install notification; says on stdout whether the
// service heard of it.
int childMain() {
    QStringList calls;
    OrvAnalyticsManager manager(recorder(&calls));
    // The child does not call init(): it finds VARN_CONFIG_DIR and the client settings in the
    // environment inherited from the parent test, which puts the concurrent starts in the same
    // configuration directory.
    manager.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
    std::printf("%s\n", calls.contains("event AppInstall") ? "sent" : "skipped");
    return 0;
}

} // namespace

// QTest calls init() and cleanup() around each test function and each data row, so no test may
// count on a report or marker left by an earlier one. A slot ending in _data supplies the rows for
// the slot of the same name without that ending.
class test_OrvAnalyticsManager : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aReportIsStoredAndAPopupAskedForButNothingSent();
    void onlyTheLastOfTwoReportsIsStoredAndSentOnce();
    void sendingEmptiesTheStoredReport();
    void theClientIsInitialisedOnceWithTheSettings();
    void installNotificationGoesOncePerInstallation();
    void concurrentFirstStartsSendOneNotification();
    void secondManagerIsRefused();
    void urlsLoseCredentialsQueryAndFragment_data();
    void urlsLoseCredentialsQueryAndFragment();
    void addressesInTextsAreStripped_data();
    void addressesInTextsAreStripped();
    void storedReportIsStripped();

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

void test_OrvAnalyticsManager::init() {
    // A new directory makes each test a first start. Assigning it destroys the previous
    // QTemporaryDir, which deletes its files along with it.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("VARN_CONFIG_DIR", m_config->path().toUtf8());
    // These two values and the version below come back in the recorded line "initialise
    // id-0123456789abc key-0123456789ab 2.3.4", so change them together with that expectation.
    qputenv("VARN_ANALYTICS_APP_ID", "id-0123456789abc");
    qputenv("VARN_ANALYTICS_APP_KEY", "key-0123456789ab");
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
}

void test_OrvAnalyticsManager::cleanup() {
    // Runs even when a failed check has left a test early. The managers made in the tests are
    // local variables, so they are already destroyed at this point.
    OrvAnalyticsManager::release();
}

void test_OrvAnalyticsManager::aReportIsStoredAndAPopupAskedForButNothingSent() {
    QStringList calls;
    OrvAnalyticsManager manager(recorder(&calls));
    QSignalSpy popups(&manager, &OrvAnalyticsManager::errorLogPopupRequested);
    QObject anchor;
    manager.setErrorLog(orvaneVARNConstants::DOWNLOAD_SAVE_ERROR, "disk full",
                        downloadDetails("https://h/f.zip"), &anchor);
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first().first().value<QObject*>(), &anchor);
    QCOMPARE(manager.storedKind(), orvaneVARNConstants::DOWNLOAD_SAVE_ERROR);
    QCOMPARE(manager.storedMessage(), QStringLiteral("disk full"));
    // This URL has no credentials, query or fragment, so stripping leaves it alone and the stored
    // details equal freshly built ones.
    QCOMPARE(manager.storedDetails(), downloadDetails("https://h/f.zip").toJsonObject());
    // Declining is closing the pop-up: nothing was or will be sent, and nothing initialised.
    QVERIFY(calls.isEmpty());
    QVERIFY(!manager.isInitialised());
}

void test_OrvAnalyticsManager::onlyTheLastOfTwoReportsIsStoredAndSentOnce() {
    QStringList calls;
    OrvAnalyticsManager manager(recorder(&calls));
    QSignalSpy popups(&manager, &OrvAnalyticsManager::errorLogPopupRequested);
    const ErrorDetails navigation =
        ErrorDetails::navigation("VARN/Download").from("downloaderUi").to("addQueue").build();
    manager.setErrorLog(orvaneVARNConstants::DOWNLOAD_START_ERROR, "first",
                        downloadDetails("https://h/a"), nullptr);
    manager.setErrorLog(orvaneVARNConstants::NAVIGATION_ERROR, "second", navigation, nullptr);
    QCOMPARE(popups.size(), 2);
    manager.allowSendingLog(); // the send button of either pop-up
    manager.allowSendingLog(); // then that of the other: nothing is left to send
    // The two entries are the initialisation and one error. The second allowSendingLog() found an
    // empty store and added nothing; a repeated send would make three.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.last(), QStringLiteral("error NavigationError second"));
}

void test_OrvAnalyticsManager::sendingEmptiesTheStoredReport() {
    QStringList calls;
    QList<QJsonObject> details;
    OrvAnalyticsManager manager(recorder(&calls, &details));
    manager.setErrorLog(orvaneVARNConstants::DOWNLOAD_QUEUE_COMPLETE_ERROR, "no table",
                        downloadDetails("https://h/q.iso"), nullptr);
    manager.allowSendingLog();
    QCOMPARE(calls.last(), QStringLiteral("error DownloadQueueCompleteError no table"));
    QCOMPARE(details, QList<QJsonObject>{downloadDetails("https://h/q.iso").toJsonObject()});
    QCOMPARE(manager.storedKind(), QString());
    QCOMPARE(manager.storedMessage(), QString());
    QCOMPARE(manager.storedDetails(), QJsonObject());
}

void test_OrvAnalyticsManager::theClientIsInitialisedOnceWithTheSettings() {
    QStringList calls;
    OrvAnalyticsManager manager(recorder(&calls));
    manager.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
    // The event has already initialised the client by now, so sending this report must add an
    // error line without a second initialise line.
    manager.setErrorLog(orvaneVARNConstants::DOWNLOAD_PROGRESS_ERROR, "m", downloadDetails("u"),
                        nullptr);
    manager.allowSendingLog();
    QCOMPARE(calls, (QStringList{"initialise id-0123456789abc key-0123456789ab 2.3.4",
                                 "event AppInstall", "error DownloadProgressError m"}));
    QVERIFY(manager.isInitialised());
    QCOMPARE(manager.applicationVersion(), QStringLiteral("2.3.4"));
}

void test_OrvAnalyticsManager::installNotificationGoesOncePerInstallation() {
    QStringList calls;
    {
        // The block ends this manager's life before the next one is made, because two cannot exist
        // at once. The repeated call covers one run; the marker file has to cover the restart.
        OrvAnalyticsManager first(recorder(&calls));
        first.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
        first.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
    }
    QCOMPARE(calls.count("event AppInstall"), 1);
    QVERIFY(QFile::exists(OrvAnalyticsManager::installMarkerFile()));

    // The next start of the same installation: nothing sent, nothing initialised.
    QStringList later;
    // A separate list keeps the first run's calls out of the check that this run recorded nothing.
    OrvAnalyticsManager restarted(recorder(&later));
    restarted.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
    QVERIFY(later.isEmpty());
    QVERIFY(!restarted.isInitialised());
}

void test_OrvAnalyticsManager::concurrentFirstStartsSendOneNotification() {
    QList<QProcess*> starts;
    for (int i = 0; i < 6; ++i) {
        auto* start = new QProcess(this);
        // The program starts itself again. All six processes are launched before the loop below
        // waits for the first, so that their attempts can overlap.
        start->start(QCoreApplication::applicationFilePath(), {kChildArgument});
        starts.append(start);
    }
    int sent = 0;
    for (QProcess* start : starts) {
        QVERIFY(start->waitForFinished(60000));
        QCOMPARE(start->exitCode(), 0);
        const QByteArray said = start->readAllStandardOutput().trimmed();
        // Any other output means the child did not get through childMain() as intended; the text
        // itself becomes the failure message.
        QVERIFY2(said == "sent" || said == "skipped", said.constData());
        // The comparison adds 1 or 0: one "sent" and five "skipped" give the expected total of 1.
        sent += said == "sent";
    }
    QCOMPARE(sent, 1);
}

void test_OrvAnalyticsManager::secondManagerIsRefused() {
    QStringList calls;
    OrvAnalyticsManager first(recorder(&calls));
    QCOMPARE(&OrvAnalyticsManager::instance(), &first);
    try {
        OrvAnalyticsManager second(recorder(&calls));
        QFAIL("a second manager was made");
    } catch (const varn::VarnError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Singelton error"));
    }
}

void test_OrvAnalyticsManager::urlsLoseCredentialsQueryAndFragment_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("plain") << "https://h.example/a/b.zip"
                           << "https://h.example/a/b.zip";
    QTest::newRow("query") << "https://h/f.zip?token=s3cret&x=1"
                           << "https://h/f.zip";
    QTest::newRow("fragment") << "http://h/f.zip#sig=1"
                              << "http://h/f.zip";
    QTest::newRow("user and password") << "ftp://alice:pw@h:8080/f?x"
                                       << "ftp://h:8080/f";
    QTest::newRow("user only") << "https://alice@h/f"
                               << "https://h/f";
    // The last @ before the path ends the credentials. Cutting "a:p@ss@h" at the first one would
    // leave "ss@h", part of the password.
    QTest::newRow("@ in the password") << "https://a:p@ss@h/f"
                                       << "https://h/f";
    // An @ after the slash that ends the host belongs to the path and must not be taken for the
    // end of credentials.
    QTest::newRow("@ in the path stays") << "https://h/p@x/f"
                                         << "https://h/p@x/f";
    // With no slash after the host, the question mark has to end it.
    QTest::newRow("no path") << "https://u:p@h?q=1"
                             << "https://h";
    QTest::newRow("decoded blanks and letters") << "https://u:p@h/Ünï cödé.zip?k=v w"
                                                << "https://h/Ünï cödé.zip";
    QTest::newRow("not a URL") << "NA"
                               << "NA";
}

void test_OrvAnalyticsManager::urlsLoseCredentialsQueryAndFragment() {
    QFETCH(QString, url);
    QFETCH(QString, stripped);
    QCOMPARE(varn::analytics::stripUrl(url), stripped);
}

void test_OrvAnalyticsManager::addressesInTextsAreStripped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QString>("scrubbed");
    // The first address ends at a blank and the second at the closing quote, so the quote and full
    // stop after it survive.
    QTest::newRow("two addresses")
        << "GET https://u:p@a/x?t=1 failed, then \"http://b/y?s=2\"." << QStringList()
        << "GET https://a/x failed, then \"http://b/y\".";
    QTest::newRow("known decoded URL with a blank")
        << "cannot fetch https://h/my file?token=abc now"
        << QStringList{"https://h/my file?token=abc"} << "cannot fetch https://h/my file now";
    QTest::newRow("no address") << "disk full" << QStringList() << "disk full";
}

void test_OrvAnalyticsManager::addressesInTextsAreStripped() {
    QFETCH(QString, text);
    QFETCH(QStringList, known);
    QFETCH(QString, scrubbed);
    QCOMPARE(varn::analytics::scrubText(text, known), scrubbed);
}

void test_OrvAnalyticsManager::storedReportIsStripped() {
    QStringList calls;
    QList<QJsonObject> details;
    OrvAnalyticsManager manager(recorder(&calls, &details));
    // The blank matters: the message is stripped correctly only if the URL from the details is
    // recognised in it as a whole, as in the known-URL row above.
    const QString url = QStringLiteral("https://bob:hunter2@h/a b.iso?sig=XYZ");
    manager.setErrorLog(orvaneVARNConstants::DOWNLOAD_START_ERROR, "probe of " + url + " failed",
                        downloadDetails(url), nullptr);
    manager.allowSendingLog();
    QCOMPARE(calls.last(),
             QStringLiteral("error DownloadStartError probe of https://h/a b.iso failed"));
    QCOMPARE(details.first().value("fileURL").toString(), QStringLiteral("https://h/a b.iso"));
    // Joining the calls searches the initialise line as well as the error line. The sent details
    // are kept in their own list and are checked just above.
    for (const char* secret : {"bob", "hunter2", "XYZ"})
        QVERIFY2(!calls.join('\n').contains(secret), secret);
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // This must come before qExec(), which parses the arguments itself and would not know this
    // option. The application object already exists, so the child runs with one too.
    if (argc == 2 && std::strcmp(argv[1], kChildArgument) == 0)
        return childMain();
    test_OrvAnalyticsManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_OrvAnalyticsManager.moc"
