// The download form's checksum field: the file is named only when its digest is the one typed;
// a mismatch or a checksum that cannot be one says so on the form and leaves no file.
#include "component/downloader/webdownload/downloader.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/TableKeys.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/orvaneVo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

// Drives the download form against a loopback server, once per data row, with a checksum typed
// beside the URL. The served file is registered once for the whole run, while the store is rebuilt
// and the request log emptied for each row, so the files, history and requests checked belong to
// that row alone. A row with no expected message must end in a finished file; the others must
// leave the form idle and ready to start again.
class TestDownloaderChecksum : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theFormsChecksumIsChecked_data();
    void theFormsChecksumIsChecked();

private:
    TestHttpServer m_server;
    std::unique_ptr<varn::test::TestStore> m_store;
    QByteArray m_body = TestHttpServer::makeBody(300000, 23);
};

void TestDownloaderChecksum::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    TestResource r;
    r.body = m_body;
    m_server.setResource("/c/file.zip", r);
}

void TestDownloaderChecksum::init() {
    m_store = std::make_unique<varn::test::TestStore>();
    // The server outlives the rows; without this, requests of an earlier row would fail the
    // malformed row's check that nothing was fetched.
    m_server.clearRequests();
}

void TestDownloaderChecksum::cleanup() {
    m_store.reset();
}

void TestDownloaderChecksum::theFormsChecksumIsChecked_data() {
    // Computed from the served body, so it stays right if the body's size or seed changes.
    const QString right =
        QString::fromLatin1(QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex());
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<QString>("says"); // empty: the download finishes
    QTest::addColumn<bool>("fetches");
    QTest::newRow("none") << ""
                          << "" << true;
    QTest::newRow("right, upper case") << " SHA-256=" + right.toUpper() + " "
                                       << "" << true;
    // 64 hex digits are the full length of a SHA-256 (32 bytes), so this is well formed and fails
    // only once the body can be hashed.
    QTest::newRow("wrong") << "sha-256=" + QString(64, 'e') << "checksum mismatch" << true;
    QTest::newRow("malformed") << "sha-256=12"
                               << "Checksum: a sha-256 checksum is 64" << false;
}

void TestDownloaderChecksum::theFormsChecksumIsChecked() {
    QFETCH(QString, checksum);
    QFETCH(QString, says);
    QFETCH(bool, fetches);
    downloader view;
    view.setTrackWidth(300);
    view.completeCreation();
    view.setUrlText(m_server.url("/c/file.zip"));
    view.setChecksumText(checksum);
    view.buttonClickHandlers("startButton");
    const QString file = m_store->filePath("docs/file.zip");
    if (says.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(view.isDownloaded(), 20000);
        QCOMPARE(readFile(file), m_body);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(view.statusText().contains(says), 20000);
    QVERIFY(!view.isDownloading());
    QVERIFY(!view.isDownloaded());
    QVERIFY(view.startEnabled());
    // Both sides are negated: "wrong" needs a logged request, "malformed" an empty log.
    QCOMPARE(m_server.requests().isEmpty(), !fetches);
    // Hidden files are listed too, so a leftover part file would also fail this.
    QCOMPARE(QDir(m_store->filePath("docs"))
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(vo::orvaneVo::instance().dbdata()->count(), 0);
    QCOMPARE(view.checksumText(), checksum); // kept for a correction
}

QTEST_GUILESS_MAIN(TestDownloaderChecksum)
#include "test_downloader_checksum.moc"
