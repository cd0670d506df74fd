// The update check at start, against a real nginx over https on loopback: where the address
// comes from, what is fetched, when an update is offered, and that nothing about a missing or
// broken descriptor, an address that is not https or a broken document escapes the check.
#include "UpdateServer.h"
#include "utils/mobileUtils/update/AndroidUpdateManager.h"
#include "utils/mobileUtils/update/UpdateDocument.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using varn::test::UpdateServer;
using varn::update::AndroidUpdateManager;
using Outcome = varn::update::AndroidUpdateManager::Outcome;

namespace {

// QSignalSpy::wait returns as soon as the signal arrives, so a generous bound costs time only in a
// run that fails.
constexpr int kAnswerMs = 20000; // an upper bound for a loopback request, not a timing claim

} // namespace

// One UpdateServer lives for the whole run, while each test and each data row gets its own
// manager: init() restores the settings, the descriptor and the popup spy, and cleanup() releases
// the manager. Files put into the served folder stay there from one test to the next, so a test
// must serve the document it relies on itself.
class test_AndroidUpdateManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theDocumentDecidesWhetherAnUpdateIsOffered_data();
    void theDocumentDecidesWhetherAnUpdateIsOffered();
    void anOfferCarriesWhatThePopupNeeds();
    void aDescriptorProblemNeverStopsTheStart_data();
    void aDescriptorProblemNeverStopsTheStart();
    void theSettingOverridesTheDescriptor();
    void aWindowGoneBeforeTheAnswerGetsNoPopup();
    void aSecondManagerIsRefused();

private:
    // Runs one complete check and returns its outcome; without an anchor, m_window is used.
    Outcome runCheck(QObject* anchor = nullptr);

    UpdateServer m_server;
    // The anchor handed to the manager. A plain QObject is enough, and an offer is expected to
    // hand this same pointer back.
    QObject m_window;
    // Built on the manager that is current in init(). After a release() in the middle of a test it
    // does not watch the next instance, so popups are counted only before that point.
    std::unique_ptr<QSignalSpy> m_popups;
};

// Must succeed before anything else: the data functions already call m_server.url(), which needs
// the nginx object that start() creates. start() also sets the folder variables and CURL_CA_BUNDLE
// before the first manager is made.
void test_AndroidUpdateManager::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY(m_server.serve("/VARN.apk", UpdateServer::body()));
}

// Runs before every data row too. The installed version 1.9.0 is the one that all expected
// outcomes compare against.
void test_AndroidUpdateManager::init() {
    QCoreApplication::setApplicationName(QStringLiteral("VARN"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.0"));
    // A test that sets this variable and then fails returns before its own unset, so it is cleared
    // here as well.
    qunsetenv("VARN_UPDATE_URL");
    // Tests overwrite or delete the descriptor, so it is written afresh, pointing at /update.xml.
    QVERIFY(m_server.writeDescriptor(m_server.url("/update.xml")));
    m_popups = std::make_unique<QSignalSpy>(&AndroidUpdateManager::instance(),
                                            &AndroidUpdateManager::updaterPopupRequested);
}

void test_AndroidUpdateManager::cleanup() {
    // The spy goes first because it is attached to the manager released next.
    m_popups.reset();
    AndroidUpdateManager::release();
}

Outcome test_AndroidUpdateManager::runCheck(QObject* anchor) {
    AndroidUpdateManager& manager = AndroidUpdateManager::instance();
    // The spy has to exist before init(), since a check can end inside that call. The test for an
    // empty spy below covers this: waiting for a signal already sent would run into the time
    // limit.
    QSignalSpy ended(&manager, &AndroidUpdateManager::checkEnded);
    manager.init(anchor ? anchor : &m_window, varn::vo::orvaneVo::updateXml);
    if (ended.isEmpty() && !ended.wait(kAnswerMs))
        return Outcome::Skipped;
    // On failure QCOMPARE executes a plain return, which does not fit a function returning
    // Outcome. The lambda gives it a void function to leave; the failure is still recorded.
    [&] { QCOMPARE(ended.size(), 1); }();
    return ended.first().first().value<Outcome>();
}

void test_AndroidUpdateManager::theDocumentDecidesWhetherAnUpdateIsOffered_data() {
    QTest::addColumn<QByteArray>("document"); // served at /update.xml; "<404>": not served
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("says");
    const QString pkg = m_server.url("/VARN.apk");
    auto doc = [](const QString& version, const QString& url, const QString& sum = "-") {
        return UpdateServer::document(version, url, sum);
    };
    const int offered = int(Outcome::Offered), upToDate = int(Outcome::UpToDate),
              skipped = int(Outcome::Skipped);
    // Parts are compared as numbers: 10 is greater than 9, although as text "1.10.0" sorts before
    // "1.9.0".
    QTest::newRow("1.10.0 is newer than 1.9.0") << doc("1.10.0", pkg) << offered << "1.10.0";
    QTest::newRow("1.9.1 is newer") << doc("1.9.1", pkg) << offered << "";
    QTest::newRow("the same version") << doc("1.9.0", pkg) << upToDate << "up to date";
    // A missing part counts as zero, so 1.9 equals 1.9.0.
    QTest::newRow("1.9 is the same") << doc("1.9", pkg) << upToDate << "";
    // The second part decides, 8 against 9, and the larger 12 after it does not matter.
    QTest::newRow("1.8.12 is older") << doc("1.8.12", pkg) << upToDate << "";
    QTest::newRow("no versionNumber")
        << QByteArray("<u><url>" + pkg.toUtf8() + "</url></u>") << skipped << "cannot compare";
    QTest::newRow("not a version") << doc("2.0-beta", pkg) << skipped << "cannot compare";
    // Version 2.0 is newer than 1.9.0, so only the package address can cause the skip.
    QTest::newRow("package over http")
        << doc("2.0", "http://127.0.0.1/VARN.apk") << skipped << "not an https address";
    QTest::newRow("no package address") << doc("2.0", "") << skipped << "not an https address";
    QTest::newRow("a checksum") << doc("2.0", pkg, QString(64, u'0')) << offered << "";
    // The characters are valid hexadecimal digits; the length of 3 is what is wrong.
    QTest::newRow("a malformed checksum")
        << doc("2.0", pkg, "abc") << skipped << "not 64 hexadecimal digits";
    QTest::newRow("not XML") << QByteArray("<html><p>maintenance</html>") << skipped
                             << "not well-formed XML";
    QTest::newRow("document not found") << QByteArray("<404>") << skipped << "HTTP 404";
    // Well-formed, but over the limit: it is said to be too large, not broken.
    QByteArray large = doc("2.0", pkg);
    // The padding is an XML comment inside the root element, so the document stays well-formed and
    // size is the only reason to refuse it.
    large.insert(large.indexOf("<versionNumber>"),
                 "<!--" + QByteArray(varn::update::UpdateDocument::MAX_BYTES, 'x') + "-->");
    QTest::newRow("larger than the limit") << large << skipped << "larger than 64 KiB";
    QByteArray atTheLimit = doc("2.0", pkg);
    // The 7 is the comment's own markup, 4 characters to open and 3 to close. With a limit of
    // 65536 and a document of 150 bytes, room is 65379, and 150 + 7 + 65379 gives exactly 65536.
    const qsizetype room = varn::update::UpdateDocument::MAX_BYTES - atTheLimit.size() - 7;
    atTheLimit.insert(atTheLimit.indexOf("<versionNumber>"),
                      "<!--" + QByteArray(room, 'x') + "-->");
    QTest::newRow("exactly at the limit") << atTheLimit << offered << "";
}

void test_AndroidUpdateManager::theDocumentDecidesWhetherAnUpdateIsOffered() {
    QFETCH(QByteArray, document);
    QFETCH(int, outcome);
    QFETCH(QString, says);
    const bool served = document != "<404>";
    // Earlier rows leave /update.xml in the served folder, so the 404 row needs a name that is
    // never written.
    const QString docName = served ? "/update.xml" : "/missing.xml";
    if (served)
        QVERIFY(m_server.serve(docName, document));
    QVERIFY(m_server.writeDescriptor(m_server.url(docName)));

    QCOMPARE(int(runCheck()), outcome);
    QVERIFY2(AndroidUpdateManager::instance().lastMessage().contains(says),
             qPrintable(AndroidUpdateManager::instance().lastMessage()));
    QCOMPARE(m_popups->size(), outcome == int(Outcome::Offered) ? 1 : 0);
    // Fetched with a number from 0 to 999 as the query, so no cache answers with an old copy.
    const QRegularExpression request("\"GET " + QRegularExpression::escape(docName) +
                                     "\\?[0-9]{1,3} HTTP/1\\.1\"");
    // nginx writes its log line after the answer went out: wait for it.
    QTRY_VERIFY2(request.match(m_server.accessLog()).hasMatch(), qPrintable(m_server.accessLog()));
}

void test_AndroidUpdateManager::anOfferCarriesWhatThePopupNeeds() {
    // Upper case on purpose: the manager is expected to report the checksum in lower case.
    const QString sum = QString(64, u'A');
    QVERIFY(m_server.serve("/update.xml",
                           UpdateServer::document("1.10.0", m_server.url("/VARN.apk"), sum)));
    QCOMPARE(runCheck(), Outcome::Offered);
    const AndroidUpdateManager& manager = AndroidUpdateManager::instance();
    QCOMPARE(m_popups->first().first().value<QObject*>(), &m_window);
    QCOMPARE(manager.display(), &m_window);
    QCOMPARE(manager.appName(), QStringLiteral("VARN"));
    QCOMPARE(manager.installedVersion(), QStringLiteral("1.9.0"));
    QCOMPARE(manager.newVersion(), QStringLiteral("1.10.0"));
    QCOMPARE(manager.updateFileURL(), m_server.url("/VARN.apk"));
    QCOMPARE(manager.packageSha256(), sum.toLower());
    QCOMPARE(manager.packageFileName(), QStringLiteral("VARN.apk"));
    QVERIFY(!manager.isChecking());

    // Without a version of its own the app counts as the version it was built as.
    AndroidUpdateManager::release();
    // Later tests are not affected, because init() sets 1.9.0 again.
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(AndroidUpdateManager::applicationVersion(), QStringLiteral(VARN_VERSION));
}

void test_AndroidUpdateManager::aDescriptorProblemNeverStopsTheStart_data() {
    QTest::addColumn<QByteArray>("descriptor"); // "<none>": no file; "URL:x": a url of x
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("says");
    const int skipped = int(Outcome::Skipped);
    QTest::newRow("missing") << QByteArray("<none>") << skipped << "is missing";
    // Neither element is closed, unlike the next row, which parses but has the wrong root.
    QTest::newRow("malformed") << QByteArray("<configuration><url>") << skipped
                               << "not well-formed XML";
    QTest::newRow("another root") << QByteArray("<html/>") << skipped << "root element <html>";
    QTest::newRow("as shipped: no address")
        << QByteArray("URL:") << int(Outcome::Off) << "no update address is configured";
    QTest::newRow("http address") << QByteArray("URL:PLAIN") << skipped
                                  << "is not an https address";
    QTest::newRow("not an address")
        << QByteArray("URL:update.xml") << skipped << "is not an https address";
}

void test_AndroidUpdateManager::aDescriptorProblemNeverStopsTheStart() {
    QFETCH(QByteArray, descriptor);
    QFETCH(int, outcome);
    QFETCH(QString, says);
    const QString path = m_server.install() + "/update/update-native.xml";
    // The plain server is shared by all rows, so its record is emptied to make the count at the
    // end belong to this row alone.
    m_server.plain().clearRequests();
    // The order of the branches matters: "URL:PLAIN" also starts with "URL:" and would otherwise
    // be written as the address PLAIN.
    if (descriptor == "<none>")
        QVERIFY(QFile::remove(path));
    else if (descriptor == "URL:PLAIN")
        QVERIFY(m_server.writeDescriptor(m_server.plain().url("/update.xml")));
    else if (descriptor.startsWith("URL:"))
        QVERIFY(m_server.writeDescriptor(QString::fromUtf8(descriptor.mid(4))));
    else
        QVERIFY(m_server.writeDescriptor({}, descriptor));

    // runCheck() is not used here because it would also accept a check that ends later; these
    // problems must be settled before init() returns.
    AndroidUpdateManager& manager = AndroidUpdateManager::instance();
    QSignalSpy ended(&manager, &AndroidUpdateManager::checkEnded);
    manager.init(&m_window, varn::vo::orvaneVo::updateXml); // returns, throws nothing
    QCOMPARE(ended.size(), 1);                              // decided before anything is sent
    QCOMPARE(int(ended.first().first().value<Outcome>()), outcome);
    QVERIFY2(manager.lastMessage().contains(says), qPrintable(manager.lastMessage()));
    QVERIFY(!manager.isChecking());
    QCOMPARE(m_popups->size(), 0);
    // Gives a request sent by mistake time to reach the plain server before the count is taken.
    QTest::qWait(200);
    QCOMPARE(m_server.plain().requests().size(), 0); // nothing fetched over http
}

void test_AndroidUpdateManager::theSettingOverridesTheDescriptor() {
    QVERIFY(m_server.serve("/other.xml", UpdateServer::document("3.0", m_server.url("/VARN.apk"))));
    // The descriptor's own address would say "up to date"; the setting's wins.
    QVERIFY(
        m_server.serve("/update.xml", UpdateServer::document("1.0", m_server.url("/VARN.apk"))));
    // 3.0 is newer than 1.9.0 and 1.0 is older, so an offer can only come from the setting's
    // document.
    qputenv("VARN_UPDATE_URL", m_server.url("/other.xml").toUtf8());
    QCOMPARE(runCheck(), Outcome::Offered);
    QCOMPARE(AndroidUpdateManager::instance().newVersion(), QStringLiteral("3.0"));

    // The setting also stands in for a missing descriptor; a setting over http is refused.
    AndroidUpdateManager::release();
    QVERIFY(QFile::remove(m_server.install() + "/update/update-native.xml"));
    QCOMPARE(runCheck(), Outcome::Offered);
    AndroidUpdateManager::release();
    qputenv("VARN_UPDATE_URL", m_server.plain().url("/update.xml").toUtf8());
    QCOMPARE(runCheck(), Outcome::Skipped);
    // The message has to name the setting as the source of the refused address.
    QVERIFY(AndroidUpdateManager::instance().lastMessage().contains("UPDATE_URL"));
    qunsetenv("VARN_UPDATE_URL");
}

void test_AndroidUpdateManager::aWindowGoneBeforeTheAnswerGetsNoPopup() {
    QVERIFY(
        m_server.serve("/update.xml", UpdateServer::document("2.0", m_server.url("/VARN.apk"))));
    // On the heap, so that it can be destroyed while the check is still running; runCheck() would
    // return only after the end.
    auto* window = new QObject;
    AndroidUpdateManager& manager = AndroidUpdateManager::instance();
    QSignalSpy ended(&manager, &AndroidUpdateManager::checkEnded);
    manager.init(window, varn::vo::orvaneVo::updateXml);
    QVERIFY(manager.isChecking());
    manager.init(window, varn::vo::orvaneVo::updateXml); // ignored while the first runs
    // The test has not entered an event loop since init(), and the wait below is the first to do
    // so. Version 2.0 would be offered if the window were still there.
    delete window;
    QVERIFY(ended.wait(kAnswerMs));
    // One end for two init() calls: the second started no check of its own.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<Outcome>(), Outcome::Skipped);
    QCOMPARE(m_popups->size(), 0);
}

void test_AndroidUpdateManager::aSecondManagerIsRefused() {
    // Makes sure the one permitted manager exists, so that the construction below is the second.
    AndroidUpdateManager::instance();
    try {
        AndroidUpdateManager second;
        QFAIL("a second manager was made");
    } catch (const varn::VarnError& e) {
        // The text is compared in full, so this spelling has to match the thrown message letter
        // for letter.
        QCOMPARE(e.message(), QStringLiteral("Singelton error"));
    }
}

// Creates a QCoreApplication, which provides the event loop that the waits need without requiring
// a display.
QTEST_GUILESS_MAIN(test_AndroidUpdateManager)
#include "test_AndroidUpdateManager.moc"
