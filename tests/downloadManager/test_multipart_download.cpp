// Whole downloads against the loopback server: probe, plan, progress, assembly, save and rebuild.
#include "TinyDisk.h"
#include "downloadManager/DownloadChunk.h"
#include "downloadManager/MultiPartDownload.h"
#include "platform/NetworkInterfaces.h"
#include "platform/VarnError.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

QStringList messages;

void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (context.category && QByteArray(context.category) == "MultiPartDownload")
        messages.append(text);
}

int leftoverChunkFiles(const QString& root) {
    int n = 0;
    QDirIterator it(root, {"chunk-*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

class TestMultiPartDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadsWholeFiles_data();
    void downloadsWholeFiles();
    void unknownLengthsUseOneOpenChunk_data();
    void unknownLengthsUseOneOpenChunk();
    void serverIgnoringRangesGetsOnePart();
    void goneUrls_data();
    void goneUrls();
    void redirectsThatCannotSucceedFailAtOnce_data();
    void redirectsThatCannotSucceedFailAtOnce();
    void savedModeDecidesLiveOrGone_data();
    void savedModeDecidesLiveOrGone();
    void resumeAndPauseBeforeTheProbeAnswers();
    void savedAndRebuiltDownloadIsExact();
    void allCompleteRecordIsAssembledWithoutRequests();
    void existingFileIsNeverTouched();
    void hostileNamesStayInTheDocumentsFolder();
    void compressedAnswerFailsWithoutAFile();
    void noActiveInterfaceMakesTheDownloadInert();
    void savingIsRefusedBeforeReadyAndWhileAssembling();
    void documentsFolderWithoutRoomKeepsTheChunks();
    void diskFullMidAssemblyRestoresTheChunks();
    void debugLinesHideCredentials();

private:
    QString serve(const QString& path, const QByteArray& body) {
        TestResource r;
        r.body = body;
        m_server.setResource(path, r);
        return m_server.url(path);
    }
    QString docPath(const QString& name) const { return m_docs->filePath(name); }
    static bool finish(MultiPartDownload& d, int timeout = 20000) {
        QSignalSpy complete(&d, &MultiPartDownload::complete);
        return complete.count() > 0 || complete.wait(timeout);
    }

    TestHttpServer m_server;
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_docs;
};

void TestMultiPartDownload::initTestCase() {
    qputenv("VARN_CHUNK_DIR", m_root.filePath("chunks").toLocal8Bit());
    qputenv("VARN_LOW_SPEED_TIME", "2");
    QVERIFY(m_server.isListening());
}

void TestMultiPartDownload::init() {
    m_docs = std::make_unique<QTemporaryDir>();
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
    m_server.clearRequests();
}

void TestMultiPartDownload::cleanup() {
    platform::NetworkInterfaces::setListerForTesting({});
}

void TestMultiPartDownload::downloadsWholeFiles_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("chunks");
    QTest::newRow("10 MB in 4") << 10000000 << 4 << 4;
    QTest::newRow("3000 in 4 gives 2") << 3000 << 4 << 2;
    QTest::newRow("500 in 1") << 500 << 1 << 1;
    QTest::newRow("1025 in 3 gives 1") << 1025 << 3 << 1;
    QTest::newRow("1 byte") << 1 << 8 << 1;
    QTest::newRow("empty file") << 0 << 4 << 0;
    QTest::newRow("odd size in 7") << 1000003 << 7 << 7;
}

void TestMultiPartDownload::downloadsWholeFiles() {
    QFETCH(int, size);
    QFETCH(int, parts);
    QFETCH(int, chunks);
    const QByteArray body = TestHttpServer::makeBody(size, static_cast<quint32>(size));
    MultiPartDownload d(serve("/files/data.bin", body), static_cast<quint32>(parts));
    QSignalSpy progress(&d, &MultiPartDownload::chunkProgress);
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(d.chunkList().size(), chunks);
    QCOMPARE(d.filename(), QString("data.bin"));
    QCOMPARE(readFile(docPath("data.bin")), body);
    qint64 last = 0;
    for (const auto& args : progress) {
        const auto e = args.first().value<ChunkProgressEvent>();
        QVERIFY(e.bytesLoaded >= last);
        QCOMPARE(e.bytesTotal, size);
        last = e.bytesLoaded;
    }
    if (size > 0)
        QCOMPARE(last, size);
    QCOMPARE(leftoverChunkFiles(m_root.filePath("chunks")), 0);
}

void TestMultiPartDownload::unknownLengthsUseOneOpenChunk_data() {
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<bool>("unknownTotal");
    QTest::newRow("no length headers") << false << false;
    QTest::newRow("total not a number") << true << true;
}

void TestMultiPartDownload::unknownLengthsUseOneOpenChunk() {
    QFETCH(bool, sendLength);
    QFETCH(bool, unknownTotal);
    TestResource r;
    r.body = TestHttpServer::makeBody(200000, 3);
    r.sendLength = sendLength;
    r.unknownTotal = unknownTotal;
    m_server.setResource("/stream", r);
    MultiPartDownload d(m_server.url("/stream"), 4);
    QSignalSpy progress(&d, &MultiPartDownload::chunkProgress);
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(d.chunkList().size(), 1);
    QCOMPARE(d.chunkList().first()->toByte(), 4294967295ULL);
    QCOMPARE(m_server.requests("/stream").last().header("Range"), QByteArray("bytes=0-4294967295"));
    for (const auto& args : progress)
        QCOMPARE(args.first().value<ChunkProgressEvent>().bytesTotal, 0);
    QCOMPARE(readFile(docPath("stream")), r.body);
}

void TestMultiPartDownload::serverIgnoringRangesGetsOnePart() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000000, 4);
    r.ranges = false;
    m_server.setResource("/plain.bin", r);
    MultiPartDownload d(m_server.url("/plain.bin"), 8);
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(d.chunkList().size(), 1);
    QCOMPARE(d.size(), 3000000ULL);
    QCOMPARE(readFile(docPath("plain.bin")), r.body);
}

void TestMultiPartDownload::goneUrls_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("403") << 403;
}

void TestMultiPartDownload::goneUrls() {
    QFETCH(int, status);
    TestResource r;
    r.status = status;
    m_server.setResource("/gone", r);
    MultiPartDownload d(m_server.url("/gone"), 4);
    QSignalSpy gone(&d, &MultiPartDownload::streamGone);
    d.resume();
    QVERIFY(gone.wait(10000));
    QCOMPARE(d.probeStatus(), status);
    QVERIFY(d.chunkList().isEmpty());
    QVERIFY(!d.isDownloadReady());
}

void TestMultiPartDownload::redirectsThatCannotSucceedFailAtOnce_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("to file:") << QByteArray("file:///etc/passwd")
                              << "redirects to file:///etc/passwd, which is not an http";
    QTest::newRow("loop") << QByteArray("/loop") << "too many redirects";
}

// Asking again would get the same answer: the probe fails at once instead of retrying, and the
// download reports it.
void TestMultiPartDownload::redirectsThatCannotSucceedFailAtOnce() {
    QFETCH(QByteArray, location);
    QFETCH(QString, fragment);
    TestResource r;
    r.redirectTo = location;
    m_server.setResource("/loop", r);
    MultiPartDownload d(m_server.url("/loop"), 4);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    QSignalSpy retrying(&d, &MultiPartDownload::retrying);
    QSignalSpy gone(&d, &MultiPartDownload::streamGone);
    d.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().first().toString().contains(fragment),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(retrying.count(), 0);
    QCOMPARE(gone.count(), 0);
    QVERIFY(d.chunkList().isEmpty());
}

void TestMultiPartDownload::savedModeDecidesLiveOrGone_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<quint64>("expected");
    QTest::addColumn<bool>("live");
    QTest::newRow("1023 is gone") << 1023 << true << 0ULL << false;
    QTest::newRow("1024 is live") << 1024 << true << 0ULL << true;
    QTest::newRow("no length is gone") << 5000 << false << 0ULL << false;
    QTest::newRow("same size is live") << 5000 << true << 5000ULL << true;
    QTest::newRow("other size is gone") << 5000 << true << 6000ULL << false;
}

void TestMultiPartDownload::savedModeDecidesLiveOrGone() {
    QFETCH(int, size);
    QFETCH(bool, sendLength);
    QFETCH(quint64, expected);
    QFETCH(bool, live);
    TestResource r;
    r.body = TestHttpServer::makeBody(size, 5);
    r.sendLength = sendLength;
    m_server.setResource("/old", r);
    MultiPartDownload d(m_server.url("/old"), 4, 1024, true);
    d.setExpectedSize(expected);
    QSignalSpy liveSpy(&d, &MultiPartDownload::streamLive);
    QSignalSpy goneSpy(&d, &MultiPartDownload::streamGone);
    QTRY_VERIFY_WITH_TIMEOUT(liveSpy.count() + goneSpy.count() == 1, 10000);
    QCOMPARE(liveSpy.count(), live ? 1 : 0);
    QVERIFY(d.chunkList().isEmpty()); // saved mode never plans chunks by itself
}

void TestMultiPartDownload::resumeAndPauseBeforeTheProbeAnswers() {
    const QByteArray body = TestHttpServer::makeBody(50000, 6);
    const QString url = serve("/early.bin", body);
    MultiPartDownload paused(url, 4);
    QTRY_VERIFY_WITH_TIMEOUT(paused.isDownloadReady(), 10000);
    QTest::qWait(100);
    QCOMPARE(m_server.requests("/early.bin").size(), 1); // the probe only
    QVERIFY(!paused.chunkList().first()->isRunning());
    MultiPartDownload running(url, 4);
    running.resume();
    QVERIFY(finish(running));
    QCOMPARE(readFile(docPath("early (1).bin")).size() + readFile(docPath("early.bin")).size(),
             body.size() + QByteArray("<missing>").size());
}

void TestMultiPartDownload::savedAndRebuiltDownloadIsExact() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000000, 7);
    r.bytesPerSecond = 1000000;
    m_server.setResource("/slow.bin", r);
    QVariantMap stored;
    {
        MultiPartDownload d(m_server.url("/slow.bin"), 4);
        d.resume();
        QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 400000, 10000);
        d.pause();
        const SavedDownloadRecord record = d.getObjectToSave();
        QCOMPARE(record.maxChunks, 4u);
        // Through JSON, as the database stores it.
        stored = QJsonDocument::fromJson(
                     QJsonDocument(QJsonObject::fromVariantMap(record.toVariantMap())).toJson())
                     .object()
                     .toVariantMap();
    }
    r.bytesPerSecond = 0;
    m_server.setResource("/slow.bin", r);
    const SavedDownloadRecord record = SavedDownloadRecord::fromVariantMap(stored);
    for (const ChunkEntry& e : record.entries)
        QVERIFY(QFile::exists(e.bytes)); // the record's files outlive the download
    MultiPartDownload again(record.uri, record.maxChunks, 1024, true);
    again.setExpectedSize(record.fileSize());
    QSignalSpy live(&again, &MultiPartDownload::streamLive);
    QVERIFY(live.wait(10000));
    again.exportFromSaved(record);
    again.resume();
    QVERIFY(finish(again));
    QCOMPARE(readFile(docPath("slow.bin")), r.body);
    for (const ChunkEntry& e : record.entries)
        QVERIFY(!QFile::exists(e.bytes));
    QCOMPARE(leftoverChunkFiles(m_root.filePath("chunks")), 0);
}

void TestMultiPartDownload::allCompleteRecordIsAssembledWithoutRequests() {
    const QByteArray body = TestHttpServer::makeBody(4000, 8);
    const QString url = serve("/done.bin", body);
    SavedDownloadRecord record{url, 2, {}};
    for (int i = 0; i < 2; ++i) {
        const QString path = m_root.filePath(QString("part%1").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body.mid(i * 2000, 2000));
        record.entries.append({true, quint64(i * 2000), quint64(i * 2000 + 1999), path});
    }
    MultiPartDownload d(url, 2, 1024, true);
    QSignalSpy live(&d, &MultiPartDownload::streamLive);
    QSignalSpy started(&d, &MultiPartDownload::consolidationStarted);
    QVERIFY(live.wait(10000));
    m_server.clearRequests();
    d.exportFromSaved(record);
    QCOMPARE(started.count(), 1); // before the call returned
    QVERIFY(finish(d));
    QVERIFY(m_server.requests("/done.bin").isEmpty());
    QCOMPARE(readFile(docPath("done.bin")), body);
}

void TestMultiPartDownload::existingFileIsNeverTouched() {
    const QByteArray body = TestHttpServer::makeBody(5000, 9);
    const QString url = serve("/twice.tar.gz", body);
    QFile mine(docPath("twice.tar.gz"));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("my own file");
    mine.close();
    for (const QString expected : {"twice.tar (1).gz", "twice.tar (2).gz"}) {
        MultiPartDownload d(url, 3);
        d.resume();
        QVERIFY(finish(d));
        QCOMPARE(d.filename(), expected);
        QCOMPARE(readFile(docPath(expected)), body);
    }
    QCOMPARE(readFile(docPath("twice.tar.gz")), QByteArray("my own file"));
}

void TestMultiPartDownload::hostileNamesStayInTheDocumentsFolder() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 10);
    r.contentDisposition = "attachment; filename=\"../../escape.sh\"";
    m_server.setResource("/dir/", r);
    MultiPartDownload d(m_server.url("/dir/"), 2);
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(d.filename(), QString("....escape.sh"));
    QCOMPARE(readFile(docPath("....escape.sh")), r.body);
    QVERIFY(!QFile::exists(QDir(m_docs->path()).absoluteFilePath("../../escape.sh")));
}

void TestMultiPartDownload::compressedAnswerFailsWithoutAFile() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 11);
    r.contentEncoding = "gzip";
    m_server.setResource("/gz.bin", r);
    MultiPartDownload d(m_server.url("/gz.bin"), 2);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY(failed.first().first().toString().contains("compressed"));
    QVERIFY(!d.isDownloading());
    QVERIFY(QDir(m_docs->path()).isEmpty());
}

void TestMultiPartDownload::noActiveInterfaceMakesTheDownloadInert() {
    platform::NetworkInterfaces::setListerForTesting([] {
        return QList<platform::InterfaceState>{{"lo", true, true}, {"wlan0", false, false}};
    });
    MultiPartDownload remote("http://example.invalid/f.bin", 4);
    QSignalSpy inert(&remote, &MultiPartDownload::inert); // attached after construction
    QVERIFY(inert.wait(1000));
    QVERIFY(remote.isInert());
    // Loopback counts when the URL's host is a loopback address.
    MultiPartDownload local(serve("/local.bin", "abc"), 1);
    QVERIFY(!local.isInert());
    local.resume();
    QVERIFY(finish(local));
}

void TestMultiPartDownload::savingIsRefusedBeforeReadyAndWhileAssembling() {
    const QByteArray body = TestHttpServer::makeBody(8000000, 12);
    MultiPartDownload d(serve("/save.bin", body), 4);
    QVERIFY_THROWS_EXCEPTION(VarnError, d.getObjectToSave());
    bool refusedWhileAssembling = false;
    connect(&d, &MultiPartDownload::consolidationStarted, this, [&] {
        try {
            d.getObjectToSave();
        } catch (const VarnError&) {
            refusedWhileAssembling = true;
        }
    });
    d.resume();
    QVERIFY(finish(d));
    QVERIFY(refusedWhileAssembling);
    QCOMPARE(readFile(docPath("save.bin")), body);
}

void TestMultiPartDownload::documentsFolderWithoutRoomKeepsTheChunks() {
    TinyDisk disk(64 * 1024);
    if (!disk.isMounted())
        QSKIP("needs root to mount a small tmpfs");
    qputenv("VARN_DOCUMENTS_DIR", disk.path().toLocal8Bit());
    const QByteArray body = TestHttpServer::makeBody(600000, 13);
    MultiPartDownload d(serve("/room.bin", body), 3);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().first().toString().contains("not enough room"),
             qPrintable(failed.first().first().toString()));
    const SavedDownloadRecord record = d.getObjectToSave(); // still whole, so it can be saved
    for (const ChunkEntry& e : record.entries)
        QCOMPARE(readFile(e.bytes),
                 body.mid(qsizetype(e.fromByte), qsizetype(e.toByte - e.fromByte + 1)));
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
    d.resume(); // finished later, where there is room
    QVERIFY(finish(d));
    QCOMPARE(readFile(docPath("room.bin")), body);
}

void TestMultiPartDownload::diskFullMidAssemblyRestoresTheChunks() {
    TinyDisk disk(450 * 1024);
    if (!disk.isMounted())
        QSKIP("needs root to mount a small tmpfs");
    qputenv("VARN_DOCUMENTS_DIR", disk.path().toLocal8Bit());
    const QByteArray body = TestHttpServer::makeBody(3 * 200 * 1024, 14);
    MultiPartDownload d(serve("/full.bin", body), 3);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().first().toString().contains("No space"),
             qPrintable(failed.first().first().toString()));
    QVERIFY(QDir(disk.path()).isEmpty());        // the partial file is gone ...
    for (const DownloadChunk* c : d.chunkList()) // ... and every chunk is whole again
        QCOMPARE(readFile(c->completeObject()->bytes),
                 body.mid(qsizetype(c->fromByte()), qsizetype(c->rangeLength())));
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(readFile(docPath("full.bin")), body);
}

void TestMultiPartDownload::debugLinesHideCredentials() {
    messages.clear();
    QLoggingCategory::setFilterRules("MultiPartDownload.debug=true");
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 15);
    r.extraHeaders = {{"Set-Cookie", "session=secret"}};
    m_server.setResource("/log.bin", r);
    QString url = m_server.url("/log.bin");
    url.replace("http://", "http://user:hunter2@");
    MultiPartDownload d(url, 4);
    d.resume();
    const bool done = finish(d);
    qInstallMessageHandler(previous);
    QVERIFY(done);
    const QString all = messages.join('\n');
    QVERIFY(!all.contains("hunter2") && !all.contains("secret"));
    QVERIFY(messages.contains(
        QString("# uri:%1, maxChunks:4, minChunkSize:1024")
            .arg(m_server.url("/log.bin").replace("http://", "http://***:***@"))));
    QVERIFY(messages.contains("## Set-Cookie = ***"));
    QVERIFY(messages.contains("# (3000/4) < 1024"));
    QVERIFY(messages.contains("# maxChunks: 2"));
    QVERIFY(messages.contains("# chunkSize: 1500"));
    QVERIFY(messages.contains("# download complete"));
}

QTEST_GUILESS_MAIN(TestMultiPartDownload)
#include "test_multipart_download.moc"
