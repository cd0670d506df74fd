// Whole downloads against the loopback server: probe, plan, progress, assembly, save and rebuild.
#include "TinyDisk.h"
#include "downloadManager/ChunkPlan.h"
#include "downloadManager/CrashManifest.h"
#include "downloadManager/DownloadChunk.h"
#include "downloadManager/DownloadError.h"
#include "downloadManager/MultiPartDownload.h"
#include "downloadManager/PartFile.h"
#include "platform/DiskSpace.h"
#include "platform/NetworkInterfaces.h"
#include "platform/VarnError.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

// At file level because a Qt message handler is a plain function and cannot carry state of its
// own.
QStringList messages;

// While this handler is installed, messages of other categories are dropped, not printed.
void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (context.category && QByteArray(context.category) == "MultiPartDownload")
        messages.append(text);
}

// Searches subfolders too, and gives 0 when the root does not exist. Hidden part files do not
// match the pattern and are not counted.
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

// The server and m_root live as long as the test object, so chunk files and manifests of different
// tests share one folder. The documents folder is made anew for each test row, which lets tests
// count files in it and reuse names.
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
    void retriesEndAtTheLimitGiven_data();
    void retriesEndAtTheLimitGiven();
    void retryAfterIsWaitedFor_data();
    void retryAfterIsWaitedFor();
    void redirectsThatCannotSucceedFailAtOnce_data();
    void redirectsThatCannotSucceedFailAtOnce();
    void savedModeDecidesLiveOrGone_data();
    void savedModeDecidesLiveOrGone();
    void recordOfAnotherSizeIsRefusedOnce();
    void callsBeforeTheProbeAnswers_data();
    void callsBeforeTheProbeAnswers();
    void savedAndRebuiltDownloadIsExact_data();
    void savedAndRebuiltDownloadIsExact();
    void allCompleteRecordIsAssembledWithoutRequests();
    void existingFileIsNeverTouched();
    void hostileNamesStayInTheDocumentsFolder();
    void compressedAnswerFailsWithoutAFile();
    void fileReplacedMidwayIsNeverSpliced_data();
    void fileReplacedMidwayIsNeverSpliced();
    void deletedPartFileNeverGivesAWrongFile_data();
    void deletedPartFileNeverGivesAWrongFile();
    void noActiveInterfaceMakesTheDownloadInert();
    void savingIsRefusedBeforeReadyAndWhileAssembling();
    void savingARunningDownloadStopsIt();
    void sizesThatDoNotFitAreRefusedUpFront_data();
    void sizesThatDoNotFitAreRefusedUpFront();
    void unknownSizeStopsBeforeTheDiskIsFull();
    void knownSizeStoppedForSpaceGoesOnOnceFreed();
    void impossibleSizesAreRefused_data();
    void impossibleSizesAreRefused();
    void claimsCoverOnlyFlushedBytes();
    void olderRecordsWithManyEntriesAreRegrouped();
    void debugLinesHideCredentials();

private:
    QString serve(const QString& path, const QByteArray& body) {
        TestResource r;
        r.body = body;
        m_server.setResource(path, r);
        return m_server.url(path);
    }
    QString docPath(const QString& name) const { return m_docs->filePath(name); }
    // The spy sees only signals raised after it was made, so call this before the event loop has
    // had a chance to run the download to its end. A false result means that `timeout`
    // milliseconds passed without completion.
    static bool finish(MultiPartDownload& d, int timeout = 20000) {
        QSignalSpy complete(&d, &MultiPartDownload::complete);
        return complete.count() > 0 || complete.wait(timeout);
    }

    TestHttpServer m_server;
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_docs;
};

// The environment is set before the first download is constructed, so that chunk files go below
// m_root, where the tests look for leftovers and manifests.
void TestMultiPartDownload::initTestCase() {
    qputenv("VARN_CHUNK_DIR", m_root.filePath("chunks").toLocal8Bit());
    qputenv("VARN_LOW_SPEED_TIME", "2");
    QVERIFY(m_server.isListening());
}

// Qt Test runs this before each data row, not just once per test function. Replacing the pointer
// also deletes the folder of the row before, with whatever a failed row left in it.
void TestMultiPartDownload::init() {
    m_docs = std::make_unique<QTemporaryDir>();
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
    m_server.clearRequests();
}

// Runs after a failed row as well, so the interface list set by
// noActiveInterfaceMakesTheDownloadInert cannot leak into the tests after it.
void TestMultiPartDownload::cleanup() {
    platform::NetworkInterfaces::setListerForTesting({});
}

// The chunk count follows from a minimum chunk size of 1024. For 3000 bytes in 4 parts, 3000/4 =
// 750 is too small, so 3000/1024 = 2 chunks are made; 1025 in 3 gives 341, hence 1. A single byte
// still needs one chunk, an empty file none. 1000003 does not divide by 7, which leaves a
// remainder for the plan to place.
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
    // Progress may repeat a value but not go back, though several parts report into the same sum.
    // The last event must have reached the full size, so a listener that only follows progress
    // ends at 100 percent.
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
    // 4294967295 is 2^32 - 1, the end given to a chunk whose real end is not known. The body is
    // only 200000 bytes, so the chunk is complete when the stream ends, not when this byte is
    // reached.
    QCOMPARE(d.chunkList().first()->toByte(), 4294967295ULL);
    // The last request is the one for the chunk; the probe came before it.
    QCOMPARE(m_server.requests("/stream").last().header("Range"), QByteArray("bytes=0-4294967295"));
    // An unknown total is reported as 0, so a listener must not divide by it.
    for (const auto& args : progress)
        QCOMPARE(args.first().value<ChunkProgressEvent>().bytesTotal, 0);
    QCOMPARE(readFile(docPath("stream")), r.body);
}

// Eight parts are allowed, but a server that ignores ranges answers a request for a later part
// with the whole body from byte 0. The plan must therefore fall back to one chunk, while the size
// is still known from the probe.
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

// A lasting refusal means gone at once; a busy or failing server is asked again, and it is for
// the owner to give up.
void TestMultiPartDownload::goneUrls_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retried");
    QTest::newRow("404") << 404 << false;
    QTest::newRow("403") << 403 << false;
    QTest::newRow("500") << 500 << true;
    QTest::newRow("503") << 503 << true;
    QTest::newRow("408") << 408 << true;
    QTest::newRow("429") << 429 << true;
}

void TestMultiPartDownload::goneUrls() {
    QFETCH(int, status);
    QFETCH(bool, retried);
    TestResource r;
    r.status = status;
    m_server.setResource("/gone", r);
    MultiPartDownload d(m_server.url("/gone"), 4);
    QSignalSpy gone(&d, &MultiPartDownload::streamGone);
    QSignalSpy retrying(&d, &MultiPartDownload::retrying);
    d.resume();
    if (retried) {
        QTRY_VERIFY_WITH_TIMEOUT(retrying.size() >= 2, 10000);
        // The arguments of `retrying` are the part, the number of the retry, the reason and the
        // wait in milliseconds. The part is -1 here because it is the probe that is repeated and
        // no part exists yet; retries count from 1, so the second signal carries 2.
        QCOMPARE(retrying.first().at(0).toInt(), -1);
        QCOMPARE(retrying.at(1).at(1).toInt(), 2);
        QVERIFY(retrying.first().at(2).toString().contains(QString::number(status)));
        QCOMPARE(gone.size(), 0);
        // The download is still retrying here; its destructor has to end that when the function
        // returns.
        return;
    }
    QVERIFY(gone.wait(10000));
    QCOMPARE(retrying.size(), 0);
    QCOMPARE(d.probeStatus(), status);
    QVERIFY(d.chunkList().isEmpty());
    QVERIFY(!d.isDownloadReady());
}

// A busy server that says when to come back is not asked again before then (within the
// backoff's longest wait); one that does not say, or says it in a form that does not parse, gets
// the backoff: the first retry at once.
void TestMultiPartDownload::retriesEndAtTheLimitGiven_data() {
    QTest::addColumn<bool>("probeFails");
    QTest::addColumn<QString>("who");
    QTest::newRow("a part dropped again and again") << false << "part 1";
    QTest::newRow("a probe answered 503") << true << "the first request";
}

// The engine counts the failures in a row against the limit it was given and then fails with
// NetworkExhausted, the bytes kept; no attempt past the limit is announced or made.
void TestMultiPartDownload::retriesEndAtTheLimitGiven() {
    QFETCH(bool, probeFails);
    QFETCH(QString, who);
    TestResource r;
    r.body = TestHttpServer::makeBody(200000, 19);
    if (probeFails)
        r.status = 503;
    else
        r.dropAfter = 10;
    // With dropAfter the part may gain a few bytes on each connection before it is cut. These
    // small gains must not restart the count of failures, or the limit would not be reached with
    // 200000 bytes to fetch.
    m_server.setResource("/flaky.bin", r);
    MultiPartDownload d(m_server.url("/flaky.bin"), 1);
    // The limit counts retries, not attempts: with 2 there is a first attempt and two more, and
    // the failure of the third raises `failed`. That is why exactly two `retrying` signals are
    // expected.
    d.setRetryLimit(2);
    QSignalSpy retrying(&d, &MultiPartDownload::retrying);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::NetworkExhausted);
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.startsWith(QString("giving up on %1 after 2 retries: ").arg(who)),
             qPrintable(message));
    QCOMPARE(retrying.size(), 2);
    // The count is taken after the failure and compared again after a pause, which would catch a
    // retry timer left running.
    const qsizetype asked = m_server.requests("/flaky.bin").size();
    QTest::qWait(1500); // no attempt after the failure
    QCOMPARE(m_server.requests("/flaky.bin").size(), asked);
    QVERIFY(!d.isDownloading());
}

// Seconds become milliseconds, so "2" gives 2000, and blanks around the number are ignored. 3600 s
// is cut to 30000 ms. A date already past, an unreadable value and a missing header all give 0,
// meaning an immediate first retry.
void TestMultiPartDownload::retryAfterIsWaitedFor_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("firstDelayMs");
    QTest::newRow("429, 2 s") << 429 << QByteArray("2") << 2000;
    QTest::newRow("503, 7 s") << 503 << QByteArray(" 7 ") << 7000;
    QTest::newRow("an hour is cut to the longest wait") << 503 << QByteArray("3600") << 30000;
    QTest::newRow("a date in the past") << 429 << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 0;
    QTest::newRow("not a number") << 429 << QByteArray("soon") << 0;
    QTest::newRow("none") << 503 << QByteArray() << 0;
}

void TestMultiPartDownload::retryAfterIsWaitedFor() {
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, firstDelayMs);
    TestResource r;
    r.status = status;
    // In the row with an empty value the header is left out altogether, which is another case than
    // a header without content.
    if (!retryAfter.isEmpty())
        r.extraHeaders.append({"Retry-After", retryAfter});
    m_server.setResource("/busy", r);
    MultiPartDownload d(m_server.url("/busy"), 4);
    QSignalSpy retrying(&d, &MultiPartDownload::retrying);
    d.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!retrying.isEmpty(), 10000);
    // Reads the wait that is announced with the first retry instead of sitting it out, so the row
    // with 30 seconds costs no more time than the others.
    QCOMPARE(retrying.first().at(3).toInt(), firstDelayMs);
}

void TestMultiPartDownload::redirectsThatCannotSucceedFailAtOnce_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("to file:") << QByteArray("file:///etc/passwd")
                              << "redirects to file:///etc/passwd, which is not an http";
    // The resource is served at /loop, so this target leads back to itself and the chain ends only
    // at the limit on redirects.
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
    QVERIFY2(failed.first().at(1).toString().contains(fragment),
             qPrintable(failed.first().at(1).toString()));
    // A bad redirect is reported through `failed` with its reason. It must not show up as
    // `streamGone`, the signal for a URL whose status is a lasting refusal.
    QCOMPARE(retrying.count(), 0);
    QCOMPARE(gone.count(), 0);
    QVERIFY(d.chunkList().isEmpty());
}

// An `expected` of 0 stands for a record of unknown size. Then a known length decides by itself,
// with the border between 1023 and 1024 bytes. With a size expected, the server has to confirm
// exactly that size: 5000 against 6000 is gone, and so is an answer without any length.
void TestMultiPartDownload::savedModeDecidesLiveOrGone_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<quint64>("expected");
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<bool>("live");
    QTest::newRow("1023 is gone") << 1023 << true << 0ULL << true << false;
    QTest::newRow("1024 is live") << 1024 << true << 0ULL << true << true;
    // A record of unknown size goes on by a range request from its bytes, where ranges are served.
    QTest::newRow("no length, ranges: live") << 5000 << false << 0ULL << true << true;
    QTest::newRow("no length, no ranges: gone") << 5000 << false << 0ULL << false << false;
    QTest::newRow("no length for a known size: gone") << 5000 << false << 5000ULL << true << false;
    QTest::newRow("same size is live") << 5000 << true << 5000ULL << true << true;
    QTest::newRow("other size is gone") << 5000 << true << 6000ULL << true << false;
}

void TestMultiPartDownload::savedModeDecidesLiveOrGone() {
    QFETCH(int, size);
    QFETCH(bool, sendLength);
    QFETCH(quint64, expected);
    QFETCH(bool, ranges);
    QFETCH(bool, live);
    TestResource r;
    r.body = TestHttpServer::makeBody(size, 5);
    r.sendLength = sendLength;
    r.ranges = ranges;
    m_server.setResource("/old", r);
    // The last argument turns on saved mode, in which the probe goes out without a call of
    // resume() and ends in `streamLive` or `streamGone`.
    MultiPartDownload d(m_server.url("/old"), 4, 1024, true);
    // Set before the event loop runs again, so the size is in place when the probe's answer is
    // judged.
    d.setExpectedSize(expected);
    QSignalSpy liveSpy(&d, &MultiPartDownload::streamLive);
    QSignalSpy goneSpy(&d, &MultiPartDownload::streamGone);
    QTRY_VERIFY_WITH_TIMEOUT(liveSpy.count() + goneSpy.count() == 1, 10000);
    QCOMPARE(liveSpy.count(), live ? 1 : 0);
    QVERIFY(d.chunkList().isEmpty()); // saved mode never plans chunks by itself
}

// A record of another size is refused by a throw, never by a second "StreamGone" after
// "StreamLive": a probe raises exactly one of the two.
void TestMultiPartDownload::recordOfAnotherSizeIsRefusedOnce() {
    TestResource r;
    r.body = TestHttpServer::makeBody(5000, 5);
    m_server.setResource("/other", r);
    MultiPartDownload d(m_server.url("/other"), 2, 1024, true);
    QSignalSpy liveSpy(&d, &MultiPartDownload::streamLive);
    QSignalSpy goneSpy(&d, &MultiPartDownload::streamGone);
    QVERIFY(liveSpy.wait(10000));
    // The entry covers bytes 0 to 8999, a size of 9000 against the 5000 served. No expected size
    // was set on the download, so the probe has nothing to compare and reports live; the mismatch
    // comes to light only in exportFromSaved().
    SavedDownloadRecord record{
        m_server.url("/other"), 1, {{false, 0, 8999, m_docs->filePath(".varn-x.part"), 0}}, {}};
    try {
        d.exportFromSaved(record);
        QFAIL("a record of another size must be refused");
    } catch (const DownloadError& e) {
        QCOMPARE(e.kind(), FailureKind::ChangedFile);
    }
    // Lets the event loop run, so that a queued second signal would arrive before the count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(liveSpy.count() + goneSpy.count(), 1);
}

// The last of resume() and pause() before the probe answers decides whether the chunks start as
// soon as they are planned; the state says where the download is at each step.
void TestMultiPartDownload::callsBeforeTheProbeAnswers_data() {
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("runs");
    QTest::newRow("none") << QStringList() << false;
    QTest::newRow("resume") << QStringList{"resume"} << true;
    QTest::newRow("resume, pause") << QStringList{"resume", "pause"} << false;
    QTest::newRow("pause, resume") << QStringList{"pause", "resume"} << true;
}

void TestMultiPartDownload::callsBeforeTheProbeAnswers() {
    using State = MultiPartDownload::State;
    QFETCH(QStringList, calls);
    QFETCH(bool, runs);
    TestResource r;
    r.body = TestHttpServer::makeBody(800000, 6);
    r.bytesPerSecond = 100000; // each part takes two seconds
    m_server.setResource("/early.bin", r);
    MultiPartDownload d(m_server.url("/early.bin"), 4);
    for (const QString& call : calls)
        call == "resume" ? d.resume() : d.pause();
    // A resume() given too early is remembered: the state becomes Starting and isDownloading() is
    // already true, though no chunk exists. Without it, or after a later pause(), the state stays
    // Probing.
    QCOMPARE(d.state(), runs ? State::Starting : State::Probing);
    QCOMPARE(d.isDownloading(), runs);
    QSignalSpy ready(&d, &MultiPartDownload::ready);
    QVERIFY(ready.wait(10000));
    QCOMPARE(d.state(), runs ? State::Running : State::Ready);
    QCOMPARE(d.isDownloading(), runs);
    if (runs) {
        // One probe and one request for each of the four parts. The slow server keeps the parts
        // running while the states are checked.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("/early.bin").size(), 5, 10000);
    } else {
        QTest::qWait(100);
        QCOMPARE(m_server.requests("/early.bin").size(), 1); // the probe only
    }
    QCOMPARE(d.chunkList().first()->isRunning(), runs);
    d.pause();
    // Pausing a download that has not run yet leaves it Ready; only a running one becomes Paused.
    // Both go on to Running with the next resume().
    QCOMPARE(d.state(), runs ? State::Paused : State::Ready);
    QVERIFY(!d.isDownloading());
    d.resume();
    QCOMPARE(d.state(), State::Running);
    QVERIFY(finish(d));
    QCOMPARE(d.state(), State::Complete);
    QVERIFY(!d.isDownloading());
    QCOMPARE(readFile(docPath("early.bin")), r.body);
}

void TestMultiPartDownload::savedAndRebuiltDownloadIsExact_data() {
    QTest::addColumn<bool>("partFileDeleted");
    QTest::newRow("as it was") << false;
    // Its bytes still live in the open file; the record must name a file that holds them.
    QTest::newRow("its part file deleted before the save") << true;
}

// Saves a download part way, destroys it, and rebuilds it from nothing but the stored map. The
// finished file must equal the body, which shows that the held bytes and the newly fetched ones
// were joined at the right offsets.
void TestMultiPartDownload::savedAndRebuiltDownloadIsExact() {
    QFETCH(bool, partFileDeleted);
    TestResource r;
    r.body = TestHttpServer::makeBody(3000000, 7);
    r.bytesPerSecond = 1000000;
    m_server.setResource("/slow.bin", r);
    QVariantMap stored;
    {
        MultiPartDownload d(m_server.url("/slow.bin"), 4);
        d.resume();
        // Four parts of 750000 bytes run side by side, so at 400000 in sum they are expected to
        // have all begun and none to be done. The loop over the entries below relies on the first
        // of these.
        QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 400000, 10000);
        d.pause();
        if (partFileDeleted)
            QVERIFY(QFile::remove(d.currentState().entries.first().bytes));
        // The block ends right after the save, so the first download is destroyed before the
        // record is used. Its destructor must leave the files named in the record in place.
        const SavedDownloadRecord record = d.getObjectToSave();
        for (const ChunkEntry& e : record.entries)
            QVERIFY(e.bytesLength > 0);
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
    // This is the order for a rebuild: construct in saved mode, set the expected size, wait for
    // `streamLive`, hand over the record, then resume. The record is handed over only after the
    // probe has confirmed that the URL still serves a file of its size.
    MultiPartDownload again(record.uri, record.maxChunks, 1024, true);
    again.setExpectedSize(record.fileSize());
    QSignalSpy live(&again, &MultiPartDownload::streamLive);
    QVERIFY(live.wait(10000));
    again.exportFromSaved(record);
    again.resume();
    QVERIFY(finish(again));
    QCOMPARE(readFile(docPath("slow.bin")), r.body);
    // Once the download is complete the files of the record are used up, and none may stay behind
    // under its old name.
    for (const ChunkEntry& e : record.entries)
        QVERIFY(!QFile::exists(e.bytes));
    QCOMPARE(leftoverChunkFiles(m_root.filePath("chunks")), 0);
}

// Both entries are marked complete and have a file of their own with 2000 bytes each, so nothing
// is left to fetch. The record alone must be enough to start the assembly, without a call of
// resume().
void TestMultiPartDownload::allCompleteRecordIsAssembledWithoutRequests() {
    const QByteArray body = TestHttpServer::makeBody(4000, 8);
    const QString url = serve("/done.bin", body);
    SavedDownloadRecord record{url, 2, {}, {}};
    for (int i = 0; i < 2; ++i) {
        // Where older builds kept a chunk's own file: a process folder of the chunk folder.
        const QString path = m_root.filePath(QString("chunks/p-older/chunk-%1").arg(i));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body.mid(i * 2000, 2000));
        record.entries.append({true, quint64(i * 2000), quint64(i * 2000 + 1999), path});
    }
    MultiPartDownload d(url, 2, 1024, true);
    QSignalSpy live(&d, &MultiPartDownload::streamLive);
    QSignalSpy started(&d, &MultiPartDownload::consolidationStarted);
    QVERIFY(live.wait(10000));
    // Forgets the probe, so that the check for an empty list further down covers only what happens
    // after the record is handed over.
    m_server.clearRequests();
    d.exportFromSaved(record);
    QCOMPARE(started.count(), 1); // before the call returned
    QVERIFY(finish(d));
    QVERIFY(m_server.requests("/done.bin").isEmpty());
    QCOMPARE(readFile(docPath("done.bin")), body);
}

// The number goes before the last suffix only, so twice.tar.gz becomes "twice.tar (1).gz". The
// second round finds both the user's file and the first copy and has to move on to (2).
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

// The URL ends in a slash and offers no file name, so the name comes from the header. Only its
// last component may be kept; used as a path, the two ".." would lead out of the documents folder.
void TestMultiPartDownload::hostileNamesStayInTheDocumentsFolder() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 10);
    r.contentDisposition = "attachment; filename=\"../../escape.sh\"";
    m_server.setResource("/dir/", r);
    MultiPartDownload d(m_server.url("/dir/"), 2);
    d.resume();
    QVERIFY(finish(d));
    QCOMPARE(d.filename(), QString("escape.sh"));
    QCOMPARE(readFile(docPath("escape.sh")), r.body);
    QVERIFY(!QFile::exists(QDir(m_docs->path()).absoluteFilePath("../../escape.sh")));
}

void TestMultiPartDownload::compressedAnswerFailsWithoutAFile() {
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 11);
    // Only the header says gzip; the body is plain test data. The refusal thus rests on the
    // declared encoding and not on a look at the bytes.
    r.contentEncoding = "gzip";
    m_server.setResource("/gz.bin", r);
    MultiPartDownload d(m_server.url("/gz.bin"), 2);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY(failed.first().at(1).toString().contains("compressed"));
    QVERIFY(!d.isDownloading());
    QVERIFY(QDir(m_docs->path()).isEmpty());
}

void TestMultiPartDownload::fileReplacedMidwayIsNeverSpliced_data() {
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new ETag") << QByteArray("ETag") << QByteArray("\"1\"") << QByteArray("\"2\"");
    QTest::newRow("new date, no ETag")
        << QByteArray("Last-Modified") << QByteArray("Mon, 01 Jan 2024 00:00:00 GMT")
        << QByteArray("Tue, 02 Jan 2024 00:00:00 GMT");
}

// The server replaces the file with another of the same size while the parts run: the parts
// that reconnect get the new version, which must not be joined to the old one's bytes.
void TestMultiPartDownload::fileReplacedMidwayIsNeverSpliced() {
    // Both versions have 400000 bytes, so the size cannot tell them apart. The ETag, or without
    // one the Last-Modified date, is the only sign of the change that the download can compare.
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestResource r;
    r.body = TestHttpServer::makeBody(400000, 21);
    r.bytesPerSecond = 200000;
    r.extraHeaders = {{mark, before}};
    m_server.setResource("/swap.bin", r);
    MultiPartDownload d(m_server.url("/swap.bin"), 4);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    QSignalSpy complete(&d, &MultiPartDownload::complete);
    d.resume();
    // Something of the old version must be held before the switch, or there would be nothing to
    // splice. A part of 100000 bytes takes about half a second at this rate, so the parts are
    // still open when the first bytes are in.
    QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 0, 10000);
    r.body = TestHttpServer::makeBody(400000, 22);
    r.bytesPerSecond = 0;
    r.extraHeaders = {{mark, after}};
    m_server.setResource("/swap.bin", r);
    // Makes the parts drop their connections and ask again, which is how they meet the new
    // version.
    d.pause();
    d.resume();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::ChangedFile);
    QVERIFY2(failed.first().at(1).toString().contains("changed"),
             qPrintable(failed.first().at(1).toString()));
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(docPath("swap.bin")));
}

void TestMultiPartDownload::deletedPartFileNeverGivesAWrongFile_data() {
    QTest::addColumn<bool>("retried");
    QTest::newRow("no part asks again") << false;
    QTest::newRow("a part asks again after the delete") << true;
}

// Someone deletes the hidden part file while the parts run. The bytes live on in the open file:
// when every part ends without opening it again the finished download is whole; a part that
// opens it again (after a dropped connection) must not make a new file holding its bytes only.
void TestMultiPartDownload::deletedPartFileNeverGivesAWrongFile() {
    QFETCH(bool, retried);
    TestResource r;
    r.body = TestHttpServer::makeBody(400000, 31);
    r.bytesPerSecond = 200000;
    // One connection is cut after 60000 of the part's 100000 bytes. That is late enough for the
    // delete below to happen first, so the part that reconnects finds its file gone.
    if (retried) {
        r.dropAfter = 60000;
        r.dropCount = 1;
    }
    m_server.setResource("/deleted.bin", r);
    MultiPartDownload d(m_server.url("/deleted.bin"), 4);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 0, 10000);
    // The part file is hidden, hence the extra filter. init() gave the test an empty folder, so
    // exactly one file can match.
    const QStringList parts =
        QDir(m_docs->path()).entryList({QStringLiteral(".varn-*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(parts.size(), 1);
    QVERIFY(QFile::remove(docPath(parts.first())));
    if (!retried) {
        QVERIFY(finish(d));
        QCOMPARE(readFile(docPath("deleted.bin")), r.body);
        // The full listing, hidden files included, shows that neither a second part file nor a
        // numbered copy was made.
        QCOMPARE(QDir(m_docs->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"deleted.bin"});
        return;
    }
    QVERIFY(failed.wait(15000));
    // The missing file is reported as a storage failure. The two checks after it make sure that
    // neither the finished name nor a new part file has appeared, since such a file would hold the
    // bytes of the reconnected part and nothing else.
    QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::Storage);
    QVERIFY(!QFile::exists(docPath("deleted.bin")));
    QVERIFY(!QFile::exists(docPath(parts.first())));
}

void TestMultiPartDownload::noActiveInterfaceMakesTheDownloadInert() {
    // Leaves loopback as the only active interface, which is not enough to reach a remote host.
    platform::NetworkInterfaces::setListerForTesting([] {
        return QList<platform::InterfaceState>{{"lo", true, true}, {"wlan0", false, false}};
    });
    MultiPartDownload remote("http://example.invalid/f.bin", 4);
    // The constructor must not raise `inert` directly, because nobody could be connected yet. It
    // has to come later through the event loop, which is what lets this spy see it.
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
    // The probe has not answered yet, so there are no entries a record could be made of.
    QVERIFY_THROWS_EXCEPTION(VarnError, d.getObjectToSave());
    bool refusedWhileAssembling = false;
    // The slot runs inside the signal, at the moment the assembly has begun. The exception is
    // caught right there because Qt does not support exceptions that leave a slot.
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

// Taking the state of a running download stops it, and says so.
void TestMultiPartDownload::savingARunningDownloadStopsIt() {
    TestResource r;
    r.body = TestHttpServer::makeBody(2000000, 12);
    r.bytesPerSecond = 500000;
    m_server.setResource("/run.bin", r);
    MultiPartDownload d(m_server.url("/run.bin"), 4);
    d.resume();
    QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 0, 10000);
    // No pause() comes before this. getObjectToSave() has to stop the four parts itself, or bytes
    // written after the record was made would be missing from it.
    const SavedDownloadRecord record = d.getObjectToSave();
    QVERIFY(!d.isDownloading());
    for (const DownloadChunk* c : d.chunkList())
        QVERIFY(!c->isRunning());
    QCOMPARE(record.entries.size(), 4);
}

// A known size that does not fit is refused before a part is planned or a byte written, and the
// message names both sizes; no arithmetic on a huge claimed size may trap (2^62, 2^63 - 1).
void TestMultiPartDownload::sizesThatDoNotFitAreRefusedUpFront_data() {
    // The last two values still fit a signed 64-bit number, so they are valid sizes, but adding a
    // reserve or rounding up could overflow. Sizes beyond that range belong to
    // impossibleSizesAreRefused.
    QTest::addColumn<QByteArray>("claimed");
    QTest::newRow("10^13") << QByteArray("10000000000000");
    QTest::newRow("2^62") << QByteArray("4611686018427387904");
    QTest::newRow("2^63-1") << QByteArray("9223372036854775807");
}

void TestMultiPartDownload::sizesThatDoNotFitAreRefusedUpFront() {
    QFETCH(QByteArray, claimed);
    TestResource r;
    r.body = TestHttpServer::makeBody(4096, 3);
    r.claimedTotal = claimed;
    m_server.setResource("/huge.bin", r);
    MultiPartDownload d(m_server.url("/huge.bin"), 4);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    d.resume();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::DiskFull);
    const QString message = failed.first().at(1).toString();
    // The size is compared as text with what the server claimed, so a value that was cut or
    // wrapped on the way would not be found in the message.
    QVERIFY2(message.contains(QString::fromLatin1(claimed)) && message.contains("free"),
             qPrintable(message));
    QVERIFY(!d.isDownloadReady());
    QVERIFY(d.chunkList().isEmpty());
    // Hidden files are listed too, so a part file made before the size was checked would be
    // noticed.
    QVERIFY(QDir(m_docs->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// With no size to check up front, writing stops while the device still has its reserve (checked
// before every write, at full speed), and what was written is saved: from a server that serves
// ranges, the record goes on from its bytes once room is freed.
void TestMultiPartDownload::unknownSizeStopsBeforeTheDiskIsFull() {
    TinyDisk disk(2 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP("needs root to mount a small tmpfs");
    // Overrides the folder that init() set. It is set back at the end, and init() sets it again
    // before the next row if the test stops early.
    qputenv("VARN_DOCUMENTS_DIR", disk.path().toLocal8Bit());
    TestResource r;
    // 4 MiB against a disk of 2 MiB. Without a length the download cannot know this beforehand, so
    // it must stop in the middle of the stream.
    r.body = TestHttpServer::makeBody(4 * 1024 * 1024, 14);
    r.sendLength = false;
    m_server.setResource("/endless.bin", r);
    SavedDownloadRecord record;
    {
        MultiPartDownload d(m_server.url("/endless.bin"), 3);
        QSignalSpy failed(&d, &MultiPartDownload::failed);
        d.resume();
        QVERIFY(failed.wait(15000));
        QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::DiskFull);
        QVERIFY(d.canContinueLater());
        const quint64 reserve = platform::DiskSpace::reserve(disk.path());
        // Compares against the reserve that the program itself computes for this disk, so the test
        // does not depend on a fixed number.
        QVERIFY(*platform::DiskSpace::available(disk.path()) >= reserve);
        record = d.getObjectToSave();
    }
    QCOMPARE(record.entries.size(), 1);
    const ChunkEntry& e = record.entries.first();
    QVERIFY(e.bytesLength > 0);
    // The record must claim no more than the file really holds, and what it claims must be the
    // start of the body. The second download adds to these bytes without fetching them again.
    QCOMPARE(readFile(e.bytes).left(e.bytesLength), r.body.left(e.bytesLength));
    QVERIFY(disk.grow(16 * 1024 * 1024));
    MultiPartDownload again(record.uri, record.maxChunks, 1024, true);
    again.setExpectedSize(record.fileSize());
    QSignalSpy live(&again, &MultiPartDownload::streamLive);
    QVERIFY(live.wait(10000));
    again.exportFromSaved(record);
    again.resume();
    QVERIFY(finish(again));
    QCOMPARE(readFile(disk.path() + "/endless.bin"), r.body);
    // The last request starts at the first byte not yet held and keeps the open end 4294967295,
    // because the size is still unknown.
    QCOMPARE(m_server.requests("/endless.bin").last().header("Range"),
             QByteArray("bytes=") + QByteArray::number(e.bytesLength) + "-4294967295");
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
}

// A saved download whose room is not reserved (its part file holds a hole) resumed on a disk too
// full for the rest: it stops with the reserve free and its bytes saved, and finishes once room is
// freed.
void TestMultiPartDownload::knownSizeStoppedForSpaceGoesOnOnceFreed() {
    TinyDisk disk(8 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP("needs root to mount a small tmpfs");
    qputenv("VARN_DOCUMENTS_DIR", disk.path().toLocal8Bit());
    const QByteArray body = TestHttpServer::makeBody(5 * 1024 * 1024, 16);
    const QString url = serve("/rest.bin", body);
    const QString part = disk.path() + "/.varn-hole01.part";
    QVERIFY(varn::test::writeFile(part, body.left(1024 * 1024)));
    // Stretches the file to 5 MiB without writing data. Its size then looks complete while only
    // the first MiB takes up room on the tmpfs.
    QVERIFY(QFile::resize(part, body.size()));
    SavedDownloadRecord record{
        url, 1, {{false, 0, quint64(body.size() - 1), part, 1024 * 1024}}, {}};
    // Of the 8 MiB, 1 is held by the part file and 3 by this filler, which leaves about 4 MiB. The
    // download still needs 4 MiB, so it cannot finish and keep the reserve free as well.
    QVERIFY(varn::test::writeFile(disk.path() + "/filler", QByteArray(3 * 1024 * 1024, 'f')));
    {
        MultiPartDownload d(url, 1, 1024, true);
        d.setExpectedSize(record.fileSize());
        QSignalSpy live(&d, &MultiPartDownload::streamLive);
        QSignalSpy failed(&d, &MultiPartDownload::failed);
        QVERIFY(live.wait(10000));
        d.exportFromSaved(record);
        d.resume();
        QVERIFY(failed.wait(15000));
        QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::DiskFull);
        QVERIFY(*platform::DiskSpace::available(disk.path()) >=
                platform::DiskSpace::reserve(disk.path()));
        // The new record replaces the one made by hand. It has to claim more than the first MiB,
        // which shows that bytes fetched before the stop are kept and counted.
        record = d.getObjectToSave();
    }
    QVERIFY(record.entries.first().bytesLength > 1024 * 1024);
    QVERIFY(QFile::remove(disk.path() + "/filler"));
    MultiPartDownload again(url, 1, 1024, true);
    again.setExpectedSize(record.fileSize());
    QSignalSpy live(&again, &MultiPartDownload::streamLive);
    QVERIFY(live.wait(10000));
    again.exportFromSaved(record);
    again.resume();
    QVERIFY(finish(again));
    QCOMPARE(readFile(disk.path() + "/rest.bin"), body);
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
}

// A size no file can have is refused before anything is made; read as unknown it was fetched as a
// stream of no length (and filled the disk).
void TestMultiPartDownload::impossibleSizesAreRefused_data() {
    // Cases that a careless conversion would let through: 2^64 + 5 wraps to 5 in 64 bits, 2^63 is
    // one more than a signed 64-bit number can hold, and "12ab" begins with a valid number.
    QTest::addColumn<QByteArray>("claimed");
    QTest::newRow("2^64 + 5") << QByteArray("18446744073709551621");
    QTest::newRow("2^63") << QByteArray("9223372036854775808");
    QTest::newRow("negative") << QByteArray("-5");
    QTest::newRow("garbage") << QByteArray("12ab");
}

void TestMultiPartDownload::impossibleSizesAreRefused() {
    QFETCH(QByteArray, claimed);
    TestResource r;
    r.body = TestHttpServer::makeBody(4096, 3);
    r.claimedTotal = claimed;
    m_server.setResource("/impossible.bin", r);
    MultiPartDownload d(m_server.url("/impossible.bin"), 4);
    QSignalSpy failed(&d, &MultiPartDownload::failed);
    QSignalSpy complete(&d, &MultiPartDownload::complete);
    d.resume();
    QVERIFY(failed.wait(10000));
    // Rejected, not DiskFull: the claim itself is invalid, whatever room the disk has.
    QCOMPARE(failed.first().at(0).value<FailureKind>(), FailureKind::Rejected);
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.contains(QString::fromLatin1(claimed)), qPrintable(message));
    QVERIFY(!d.isDownloadReady());
    QCOMPARE(complete.count(), 0);
    QVERIFY(QDir(m_docs->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// What a power loss would leave of the part files: their bytes as of each flush.
QMutex flushedLock;
// Keyed by the path of the flushed file; a later flush replaces the earlier image. Read and
// written only with flushedLock held.
QHash<QString, QByteArray> flushedImage;

// Gets only a descriptor, so it finds the path through the link in /proc/self/fd (Linux) and reads
// the file by that path. It leaves the position of the descriptor alone. An unreadable file gives
// an empty image, which makes later claims on it fail. The 0 reports success to the caller.
int recordFlush(int fd) {
    const QString path = QFileInfo(QString("/proc/self/fd/%1").arg(fd)).symLinkTarget();
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    const QMutexLocker lock(&flushedLock);
    flushedImage[path] = bytes;
    return 0;
}

// Every byte an entry claims reads back from what was flushed as the file's byte.
bool claimsAreFlushed(const QList<ChunkEntry>& entries, const QByteArray& body, QString& why) {
    const QMutexLocker lock(&flushedLock);
    for (const ChunkEntry& e : entries) {
        const QByteArray image = flushedImage.value(e.bytes);
        // Entries are looked up at their offset in the whole file, so this fits records with one
        // shared part file, not those with a file per chunk. A path that was never flushed gives
        // an empty image: a claim of 0 bytes passes, a larger one does not.
        const QByteArray claimed = image.mid(qsizetype(e.fromByte), e.bytesLength);
        if (claimed != body.mid(qsizetype(e.fromByte), e.bytesLength)) {
            why = QString("%1-%2 claims %3 bytes, %4 flushed")
                      .arg(e.fromByte)
                      .arg(e.toByte)
                      .arg(e.bytesLength)
                      .arg(image.size());
            return false;
        }
    }
    return true;
}

// Searches by name below `root` and returns whatever can be read at this moment, which may be
// nothing. A caller has to look repeatedly and make sure that it saw something.
QList<CrashManifest::Contents> manifestsIn(const QString& root) {
    QList<CrashManifest::Contents> found;
    QDirIterator it(root, {"download-*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        try {
            found.append(CrashManifest::read(it.next()));
        } catch (const VarnError&) {
            // replaced while being read: the next look sees it
        }
    }
    return found;
}

} // namespace

// Neither the crash manifest nor a saved record claims a byte before it was flushed: after a
// power loss the bytes claimed must read back, not as zeros. The flush is replaced by a copy of
// the file at that moment, which is what the disk would hold.
void TestMultiPartDownload::claimsCoverOnlyFlushedBytes() {
    {
        const QMutexLocker lock(&flushedLock);
        flushedImage.clear();
    }
    // Installed before the download exists, so that its first flush is recorded too.
    PartFile::setFlushForTesting(recordFlush);
    TestResource r;
    r.body = TestHttpServer::makeBody(1500000, 17);
    // Each part has 500000 bytes and takes about five seconds. The 30 looks, 50 ms apart, take
    // about 1.5 seconds and so fall while the parts are still writing.
    r.bytesPerSecond = 100000;
    m_server.setResource("/flushed.bin", r);
    MultiPartDownload d(m_server.url("/flushed.bin"), 3);
    d.resume();
    int checked = 0;
    QString why;
    bool allFlushed = true;
    QTRY_VERIFY_WITH_TIMEOUT(d.bytesLoaded() > 150000, 20000);
    for (int i = 0; i < 30 && allFlushed; ++i) {
        // The folder is shared with the other tests of this class. A manifest left there by an
        // earlier download would be compared with this body and fail.
        for (const CrashManifest::Contents& m : manifestsIn(m_root.filePath("chunks"))) {
            allFlushed = claimsAreFlushed(m.record.entries, r.body, why);
            // Counts only manifests that claim bytes in their first entry. Without this the test
            // could pass by seeing nothing but empty claims, which are trivially true.
            checked += m.record.entries.first().bytesLength > 0 ? 1 : 0;
        }
        QTest::qWait(50);
    }
    // Taken while the flush is still replaced, because saving must itself flush what it claims,
    // and the image has to show it.
    const SavedDownloadRecord saved = d.getObjectToSave();
    // Put back before the checks, since a failing check returns from the function at once.
    PartFile::setFlushForTesting({});
    QVERIFY2(allFlushed, qPrintable(why));
    QVERIFY(checked > 0);
    QVERIFY2(claimsAreFlushed(saved.entries, r.body, why), qPrintable(why));
}

// Older builds planned one entry per 150 MB; their records still load and finish, in at most
// MAX_CHUNK_COUNT chunks, the bytes held kept.
void TestMultiPartDownload::olderRecordsWithManyEntriesAreRegrouped() {
    const int entries = 3000;
    const QByteArray body = TestHttpServer::makeBody(entries * 1000, 18);
    const QString url = serve("/many.bin", body);
    const QString part = docPath(".varn-many01.part");
    QByteArray held = body;
    SavedDownloadRecord record{url, entries, {}, {}};
    qint64 heldBytes = 0;
    for (int i = 0; i < entries; ++i) {
        // The first 500 entries are full; after them each index divisible by 7 holds 300 bytes and
        // the others none. That gives 500 * 1000 + 357 * 300 = 607100 bytes held, scattered over
        // the file in pieces that do not simply join up.
        const qint64 h = i < 500 ? 1000 : i % 7 == 0 ? 300 : 0;
        heldBytes += h;
        // Blanks what is not held. If regrouping counted such a gap as fetched, the finished file
        // would show zeros there.
        held.replace(i * 1000 + h, 1000 - h, QByteArray(1000 - h, '\0'));
        record.entries.append({h == 1000, quint64(i * 1000), quint64(i * 1000 + 999), part, h});
    }
    QVERIFY(varn::test::writeFile(part, held));
    MultiPartDownload d(url, entries, 1024, true);
    d.setExpectedSize(record.fileSize());
    QSignalSpy live(&d, &MultiPartDownload::streamLive);
    QVERIFY(live.wait(10000));
    d.exportFromSaved(record);
    QVERIFY(d.chunkList().size() <= qsizetype(ChunkPlan::MAX_CHUNK_COUNT));
    // The sum must be the same after regrouping. A lower one would mean that held bytes are
    // fetched again, a higher one that gaps are taken for data.
    QCOMPARE(d.bytesLoaded(), heldBytes);
    d.resume();
    QVERIFY(finish(d, 60000));
    QCOMPARE(readFile(docPath("many.bin")), body);
}

void TestMultiPartDownload::debugLinesHideCredentials() {
    messages.clear();
    QLoggingCategory::setFilterRules("MultiPartDownload.debug=true");
    // The handler is global to the process, so the previous one is kept to be put back.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    TestResource r;
    r.body = TestHttpServer::makeBody(3000, 15);
    r.extraHeaders = {{"Set-Cookie", "session=secret"}};
    m_server.setResource("/log.bin", r);
    QString url = m_server.url("/log.bin");
    // Adds a user name and a password to the address, the second kind of secret besides the cookie
    // in the answer's header.
    url.replace("http://", "http://user:hunter2@");
    MultiPartDownload d(url, 4);
    d.resume();
    // The result is stored, not checked at once, so that the message handler is put back even when
    // the download did not finish.
    const bool done = finish(d);
    qInstallMessageHandler(previous);
    QVERIFY(done);
    const QString all = messages.join('\n');
    QVERIFY(!all.contains("hunter2") && !all.contains("secret"));
    // Both the name and the password are masked, while the rest of the address stays readable. The
    // list is searched for whole lines, so the exact wording of the debug output is part of this
    // test.
    QVERIFY(messages.contains(
        QString("# uri:%1, maxChunks:4, minChunkSize:1024")
            .arg(m_server.url("/log.bin").replace("http://", "http://***:***@"))));
    QVERIFY(messages.contains("## Set-Cookie = ***"));
    // These lines follow the plan for 3000 bytes: 3000/4 = 750 is below 1024, so the count drops
    // to 3000/1024 = 2 and the chunk size becomes 3000/2 = 1500.
    QVERIFY(messages.contains("# (3000/4) < 1024"));
    QVERIFY(messages.contains("# maxChunks: 2"));
    QVERIFY(messages.contains("# chunkSize: 1500"));
    QVERIFY(messages.contains("# download complete"));
}

QTEST_GUILESS_MAIN(TestMultiPartDownload)
#include "test_multipart_download.moc"
