// The analytics client against a real loopback HTTPS server: what a POST carries, where the key
// goes (the Authorization header, nowhere else, never a log line), and that nothing leaves the
// device without an https address, an id and a key.
#include "TlsRecordingServer.h"
#include "platform/AnalyticsTransport.h"
#include "platform/Settings.h"
#include "support/TestCertificates.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "vo/orvaneVARNConstants.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using varn::analytics::OrvAnalyticsManager;
using varn::platform::AnalyticsTransport;
using varn::platform::Settings;
using varn::test::TestCertificates;
using varn::test::TlsRecordingServer;
using varn::vo::ErrorDetails;

namespace {

// A distinctive text, so that finding it in a body or a log line can hardly be a coincidence.
constexpr char kKey[] = "Kx7-secret-9Qz2w";
constexpr char kId[] = "app-id-000000001";
constexpr int kDeliveryMs = 20000; // an upper bound for a loopback POST, not a timing claim

// The message handler is a plain function without access to the test object, so the log it fills
// is reached through this pointer.
QStringList* g_log = nullptr;
QtMessageHandler g_previous = nullptr;

// Records a message with its category in front, then passes it on so that it still shows in the
// test output. The category prefix is what lets a test look for "varn.analytics".
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_log)
        g_log->append(QString::fromUtf8(context.category) + ": " + text);
    g_previous(type, context, text);
}

QJsonObject json(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// Each test gets a new server and a new configuration folder from init(), so recorded requests, a
// changed status and the port do not carry over. The certificates and the log handler are set up
// once for the whole run.
class test_AnalyticsTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportsArriveAsJsonWithTheKeyInTheHeaderOnly();
    void nothingLeavesWithoutAnHttpsAddressIdAndKey_data();
    void nothingLeavesWithoutAnHttpsAddressIdAndKey();
    void redirectsAreNotFollowed();
    void theKeyIsNeverLogged();

private:
    void configure(const QString& address);

    TestCertificates m_certificates;
    std::unique_ptr<TlsRecordingServer> m_server;
    std::unique_ptr<QTemporaryDir> m_config;
    QStringList m_log;
};

void test_AnalyticsTransport::initTestCase() {
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    // The server's certificate comes from a CA made for this run, which the client can accept only
    // when it is told where the CA file is. This must be in place before a transport is used.
    qputenv("CURL_CA_BUNDLE", m_certificates.caFile().toUtf8());
    // Turns on the debug lines of the varn categories too, since a key could show up there as well
    // as in warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("varn.*.debug=true"));
    g_log = &m_log;
    g_previous = qInstallMessageHandler(capture);
}

void test_AnalyticsTransport::init() {
    m_server = std::make_unique<TlsRecordingServer>(m_certificates.serverCertificate(),
                                                    m_certificates.serverKey());
    // The server's constructor does not report whether listen() worked, so it is checked before
    // the port goes into an address.
    QVERIFY(m_server->isListening());
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("VARN_CONFIG_DIR", m_config->path().toUtf8());
    qputenv("VARN_ANALYTICS_APP_ID", kId);
    qputenv("VARN_ANALYTICS_APP_KEY", kKey);
    configure(m_server->url("/collect"));
    // Last, so that a test judges only the lines written after its own setup.
    m_log.clear();
}

void test_AnalyticsTransport::cleanup() {
    // The manager is shared through instance(), so it is let go here rather than carrying its
    // state into the next test with another server address.
    OrvAnalyticsManager::release();
}

void test_AnalyticsTransport::configure(const QString& address) {
    qputenv("VARN_ANALYTICS_URL", address.toUtf8());
}

// Sends one event and one error through the manager and checks what the server recorded. The error
// is given without an anchor object, and allowSendingLog() plays the part of the user's consent.
void test_AnalyticsTransport::reportsArriveAsJsonWithTheKeyInTheHeaderOnly() {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.7"));
    OrvAnalyticsManager& manager = OrvAnalyticsManager::instance();
    manager.sendAppInstallNotification(OrvAnalyticsManager::INSTALL_EVENT_NAME);
    manager.setErrorLog(varn::vo::orvaneVARNConstants::DOWNLOAD_SAVE_ERROR, "disk full",
                        ErrorDetails::download("VARN/Download")
                            .isOld(true)
                            .fileURL("https://u:p@h/f.zip?t=1")
                            .build(),
                        nullptr);
    manager.allowSendingLog();
    // Client and server run on this thread's event loop, which the retrying comparison keeps
    // turning until both requests are in.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, kDeliveryMs);

    // Keyed by the body's "type" field, so the checks below do not depend on which of the two
    // requests arrived first.
    QMap<QString, QJsonObject> byType;
    for (const TlsRecordingServer::Request& request : m_server->requests) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/collect"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer ") + kKey);
        QVERIFY(!request.body.contains(kKey));
        byType.insert(json(request.body).value("type").toString(), json(request.body));
    }
    QCOMPARE(byType.value("event").value("name").toString(), QStringLiteral("AppInstall"));
    const QJsonObject error = byType.value("error");
    QCOMPARE(error.value("name").toString(), QStringLiteral("DownloadSaveError"));
    QCOMPARE(error.value("message").toString(), QStringLiteral("disk full"));
    QCOMPARE(error.value("details").toObject().value("fileURL").toString(),
             QStringLiteral("https://h/f.zip"));
    QCOMPARE(error.value("appId").toString(), QString::fromLatin1(kId));
    QCOMPARE(error.value("appVersion").toString(), QStringLiteral("1.0.7"));
}

// Each row spoils one thing and leaves the rest usable, so a pass points to that one condition.
// The last row has a good https address and lacks just the key.
void test_AnalyticsTransport::nothingLeavesWithoutAnHttpsAddressIdAndKey_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("no address") << QString() << QByteArray(kKey);
    QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:9/collect") << QByteArray(kKey);
    QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1/c") << QByteArray(kKey);
    QTest::newRow("no host") << QStringLiteral("https:///collect") << QByteArray(kKey);
    QTest::newRow("no key") << QStringLiteral("https://127.0.0.1:9/c") << QByteArray();
}

// Synchronous: a request that is never started cannot reach any server.
void test_AnalyticsTransport::nothingLeavesWithoutAnHttpsAddressIdAndKey() {
    QFETCH(QString, address);
    QFETCH(QByteArray, key);
    configure(address);
    // The key is replaced in the environment as well as in the initialise() call below, so the
    // empty one cannot be made up for by the value init() put there.
    qputenv("VARN_ANALYTICS_APP_KEY", key);
    // Made after both variables are set, because the settings are handed over at construction.
    AnalyticsTransport transport{Settings()};
    transport.initialise(kId, QString::fromLatin1(key), "1");
    transport.logEvent("AppInstall");
    transport.logError("DownloadStartError", "m", {});
    QVERIFY(!transport.isSending());
    // Zero pending as well as not sending means the reports were not kept back for a later attempt
    // either.
    QCOMPARE(transport.pendingCount(), 0);
}

void test_AnalyticsTransport::redirectsAreNotFollowed() {
    // A 307 asks the client to repeat the same POST, body included, at the new address. That
    // address is on this same server, so a followed redirect would show up as a second request.
    m_server->status = 307;
    m_server->location = m_server->url("/elsewhere").toUtf8();
    AnalyticsTransport transport{Settings()};
    QSignalSpy delivered(&transport, &AnalyticsTransport::delivered);
    transport.initialise(kId, kKey, "1");
    transport.logEvent("AppInstall");
    QVERIFY(delivered.wait(kDeliveryMs));
    // The signal's first argument is the HTTP status, and the redirect itself is reported as the
    // final answer.
    QCOMPARE(delivered.first().first().toInt(), 307);
    QCOMPARE(m_server->requests.size(), 1);
}

// Every line the client and the HTTP layer write, debug lines included, for a delivery, a failed
// delivery and a refused address.
void test_AnalyticsTransport::theKeyIsNeverLogged() {
    {
        AnalyticsTransport transport{Settings()};
        QSignalSpy delivered(&transport, &AnalyticsTransport::delivered);
        transport.initialise(kId, kKey, "1");
        transport.logEvent("AppInstall");
        QVERIFY(delivered.wait(kDeliveryMs));
    }
    // The configured address still names this port, so the next transport runs into a connection
    // failure.
    m_server->close(); // the port now refuses connections
    {
        AnalyticsTransport transport{Settings()};
        QSignalSpy failed(&transport, &AnalyticsTransport::deliveryFailed);
        transport.initialise(kId, kKey, "1");
        transport.logError("DownloadStartError", "m", {});
        QVERIFY(failed.wait(kDeliveryMs));
        // The failure text is handed to listeners and not just logged, so it is checked
        // separately.
        QVERIFY(!failed.first().first().toString().contains(kKey));
    }
    // The key is placed in the password part of a plain http address, so a log line quoting the
    // refused address in full would fail the test.
    configure(QStringLiteral("http://user:%1@127.0.0.1/c").arg(kKey));
    AnalyticsTransport refused{Settings()};
    // Without this check the loop below would also pass on an empty log, which would prove
    // nothing.
    QVERIFY(m_log.join('\n').contains("varn.analytics"));
    for (const QString& line : m_log)
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

QTEST_GUILESS_MAIN(test_AnalyticsTransport)
#include "test_AnalyticsTransport.moc"
