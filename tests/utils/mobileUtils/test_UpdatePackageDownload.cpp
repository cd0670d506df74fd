// The update package's download through the engine, against a real nginx over https: it ends
// with the checked package under its final name or with nothing at all, and it never sends a
// request over plain http, not even one that a redirect asks for.
#include "UpdateServer.h"
#include "downloadManager/CrashManifest.h"
#include "utils/mobileUtils/update/UpdatePackageDownload.h"
#include "vo/orvaneVARNConstants.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using varn::test::filesIn;
using varn::test::readFile;
using varn::test::UpdateServer;
using varn::update::UpdatePackageDownload;
using varn::vo::orvaneVARNConstants;

namespace {

constexpr int kDownloadMs = 30000; // an upper bound on loopback, not a timing claim

} // namespace

class test_UpdatePackageDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void endsWithTheCheckedPackageOrNothing_data();
    void endsWithTheCheckedPackageOrNothing();
    void anOlderPackageIsReplaced();
    void cancelLeavesNothing();

private:
    QStringList leftovers() const; // everything in the documents and chunk folders
    UpdateServer m_server;
};

void test_UpdatePackageDownload::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY(m_server.serve("/VARN.apk", UpdateServer::body()));
    QVERIFY(m_server.serve("/varn-1.2.0.apk", UpdateServer::body()));
    QVERIFY(m_server.serve("/slow/VARN.apk", UpdateServer::slowBody()));
    QVERIFY(m_server.serve("/parts-to-http/VARN.apk", UpdateServer::body()));
}

void test_UpdatePackageDownload::cleanup() {
    for (const QString& file : filesIn(m_server.documents()))
        QFile::remove(file);
}

QStringList test_UpdatePackageDownload::leftovers() const {
    QStringList found = filesIn(m_server.documents());
    for (const QString& file : filesIn(m_server.chunks())) {
        if (QFileInfo(file).fileName() != QStringLiteral(".lock"))
            found.append(file);
    }
    return found;
}

void test_UpdatePackageDownload::endsWithTheCheckedPackageOrNothing_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("failure"); // empty: the package is in place
    const QString right = UpdateServer::sha256(UpdateServer::body());
    const QString connection = orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG;
    QTest::newRow("right checksum") << m_server.url("/VARN.apk") << right << "";
    QTest::newRow("right checksum, capitals") << m_server.url("/VARN.apk") << right.toUpper() << "";
    QTest::newRow("no checksum") << m_server.url("/VARN.apk") << ""
                                 << "";
    QTest::newRow("served under another name") << m_server.url("/varn-1.2.0.apk") << right << "";
    QTest::newRow("wrong checksum") << m_server.url("/VARN.apk") << QString(64, u'e')
                                    << orvaneVARNConstants::UPDATE_CHECKSUM_ERROR_MSG;
    QTest::newRow("404") << m_server.url("/gone.apk") << right
                         << connection + orvaneVARNConstants::UPDATE_NO_PACKAGE_MSG.arg(404);
    QTest::newRow("http address") << m_server.plain().url("/pkg.apk") << ""
                                  << orvaneVARNConstants::UPDATE_NOT_HTTPS_ERROR_MSG;
    // Refused by the redirect itself: not even the first request goes out in clear.
    const QString refused = orvaneVARNConstants::UPDATE_IO_ERROR_MSG +
                            "1: the server redirects to " + m_server.plain().url("/pkg.apk") +
                            ", which is not an https URL";
    QTest::newRow("redirected to http") << m_server.url("/to-http") << "" << refused;
    // The right bytes, but they would cross the network in clear.
    QTest::newRow("parts redirected to http")
        << m_server.url("/parts-to-http/VARN.apk") << right << refused;
}

void test_UpdatePackageDownload::endsWithTheCheckedPackageOrNothing() {
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(QString, failure);
    m_server.plain().clearRequests();
    UpdatePackageDownload download(url, QStringLiteral("VARN.apk"), sha256);
    QSignalSpy finished(&download, &UpdatePackageDownload::finished);
    QSignalSpy failed(&download, &UpdatePackageDownload::failed);
    download.start();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kDownloadMs);
    QTest::qWait(100); // nothing more comes
    QCOMPARE(finished.size() + failed.size(), 1);
    QVERIFY(!download.isRunning());
    if (failure.isEmpty()) {
        QCOMPARE(finished.first().first().toString(), m_server.documents() + "/VARN.apk");
        QCOMPARE(readFile(download.packagePath()), UpdateServer::body());
        QCOMPARE(leftovers(), QStringList{download.packagePath()});
        return;
    }
    // Nothing is asked for in clear.
    QCOMPARE(m_server.plain().requests().size(), 0);
    QCOMPARE(failed.first().first().toString(), failure);
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join('\n')));
}

void test_UpdatePackageDownload::anOlderPackageIsReplaced() {
    const QString path = m_server.documents() + "/VARN.apk";
    QVERIFY(varn::test::writeFile(path, "an older package"));
    UpdatePackageDownload download(m_server.url("/VARN.apk"), QStringLiteral("VARN.apk"),
                                   UpdateServer::sha256(UpdateServer::body()));
    QSignalSpy finished(&download, &UpdatePackageDownload::finished);
    download.start();
    QVERIFY(finished.wait(kDownloadMs));
    QCOMPARE(readFile(path), UpdateServer::body());
    QCOMPARE(leftovers(), QStringList{path}); // no "VARN (1).apk" beside it
}

// Closing the pop-up cancels: the transfer stops, its part file goes, and a manifest that was
// written (tagged so that a killed download is never offered as a saved one) goes too.
void test_UpdatePackageDownload::cancelLeavesNothing() {
    auto download = std::make_unique<UpdatePackageDownload>(m_server.url("/slow/VARN.apk"),
                                                            QStringLiteral("VARN.apk"), "");
    QSignalSpy progressed(download.get(), &UpdatePackageDownload::progressed);
    QSignalSpy finished(download.get(), &UpdatePackageDownload::finished);
    QSignalSpy failed(download.get(), &UpdatePackageDownload::failed);
    download->start();
    QVERIFY(progressed.wait(kDownloadMs));
    QVERIFY(download->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!leftovers().filter("download-").isEmpty(), kDownloadMs);
    const QString manifest = leftovers().filter("download-").first();
    QCOMPARE(varn::CrashManifest::read(manifest).tag.value(varn::CrashManifest::NOT_RECOVERED),
             QVariant(true));

    download->cancel();
    QVERIFY(!download->isRunning());
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join('\n')));
    const qsizetype reports = progressed.size();
    QTest::qWait(500);
    QCOMPARE(progressed.size(), reports);
    QCOMPARE(finished.size() + failed.size(), 0);
    download.reset();
    QVERIFY(leftovers().isEmpty());
}

QTEST_GUILESS_MAIN(test_UpdatePackageDownload)
#include "test_UpdatePackageDownload.moc"
