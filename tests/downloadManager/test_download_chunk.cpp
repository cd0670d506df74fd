// One chunk against the loopback server: its requests, its file, its saved entries.
#include "TinyDisk.h"
#include "downloadManager/DownloadChunk.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::test::writeFile;

// The tests publish a TestResource on the loopback server, point a DownloadChunk at its URL, and
// compare the recorded Range headers, the emitted signals and the bytes on disk with the known
// body. A transfer is interrupted with stallAfter or dropAfter, and the server's behaviour is
// changed midway by calling setResource() again for the same path. Saved state travels from
// getObjectToSave() to exportFromSaved() on a new chunk. The server, the body and the environment
// variables are shared by all the tests, so a test that redirects VARN_CHUNK_DIR has to point it
// back to m_chunks.
class TestDownloadChunk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void freshChunkAsksForItsRangeAndKeepsExactlyIt();
    void pausedChunkContinuesAfterItsLastByte();
    void completeAndIdleChunksIgnoreResumeAndPause();
    void savingACompleteChunkNamesTheSameFileEveryTime();
    void savingAnIncompleteChunkKeepsItsBytes();
    void partFileEntriesTrustOnlyTheirCount();
    void shrunkChunkWritesNothingPastItsNewEnd();
    void rebuildingACompleteEntrySendsNothing();
    void rebuildingAnIncompleteEntryTakesOverItsFile();
    void rebuildingChecksTheEntrysFile_data();
    void rebuildingChecksTheEntrysFile();
    void serverIgnoringRanges_data();
    void serverIgnoringRanges();
    void unrecoverableAnswersStopTheChunk_data();
    void unrecoverableAnswersStopTheChunk();
    void serverErrorsAndDropsAreRetried();
    void tricklingServerStillCountsAsFailing();
    void fullDiskPausesWithTheBytesAcknowledged();
    void droppedChunkDeletesOnlyFilesNoRecordNames();

private:
    // Publishing and getting the URL in one call lets a test do both inside a constructor
    // argument. Tests that change r later pass it to setResource() again.
    QString resource(const QString& path, const TestResource& r) {
        m_server.setResource(path, r);
        return m_server.url(path);
    }
    // The counter keeps names unique across tests, because m_files lives as long as the test
    // object. QTest::qFail records the failure but does not leave the function, so the path is
    // returned even then.
    QString entryFile(const QByteArray& bytes) {
        const QString path = m_files.filePath(QString("entry-%1").arg(++m_entryCount));
        if (!writeFile(path, bytes))
            QTest::qFail("cannot write a fixture file", __FILE__, __LINE__);
        return path;
    }

    TestHttpServer m_server;
    QTemporaryDir m_chunks;
    QTemporaryDir m_files;
    // The tests slice this body to get their expected bytes. Its 3000 bytes have offsets 0 to
    // 2999, which is why many chunks are told to expect a total of 3000.
    QByteArray m_body = TestHttpServer::makeBody(3000, 42);
    int m_entryCount = 0;
};

void TestDownloadChunk::initTestCase() {
    // Set before any test creates a chunk, so that chunk files land in a directory that is removed
    // with the test object.
    qputenv("VARN_CHUNK_DIR", m_chunks.path().toLocal8Bit());
    qputenv("VARN_LOW_SPEED_TIME", "2");
    QVERIFY(m_server.isListening());
}

void TestDownloadChunk::init() {
    // Several tests read first() or the number of requests, and two of them share the path /p.
    // Without this, the later one would find the earlier one's bytes=0-99 as its first request.
    m_server.clearRequests();
}

void TestDownloadChunk::freshChunkAsksForItsRangeAndKeepsExactlyIt() {
    TestResource r;
    r.body = m_body;
    // Both ends are inclusive: 1500 to 2999 is 2999 - 1500 + 1 = 1500 bytes, the second half of
    // the body.
    DownloadChunk chunk(resource("/f", r), 1500, 2999);
    chunk.setExpectedTotal(3000);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    QSignalSpy progress(&chunk, &DownloadChunk::chunkProgress);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    QCOMPARE(m_server.requests("/f").first().header("Range"), QByteArray("bytes=1500-2999"));
    QCOMPARE(chunk.bytesLength(), 1500);
    QVERIFY(chunk.isComplete());
    QCOMPARE(readFile(chunk.completeObject()->bytes), m_body.mid(1500));
    const auto last = progress.last().first().value<ChunkProgressEvent>();
    QCOMPARE(last.chunkBytesLoaded, 1500);
    QCOMPARE(last.chunkBytesTotal, 1500);
    // A chunk fills in its own chunkBytes counts and leaves bytesLoaded at 0.
    QCOMPARE(last.bytesLoaded, 0);
    QCOMPARE(last.target2.data(), &chunk);
    QVERIFY(last.bubbles && last.cancelable);
}

void TestDownloadChunk::pausedChunkContinuesAfterItsLastByte() {
    TestResource r;
    r.body = m_body;
    // The server stops sending after 40 bytes but does not end the answer, so the chunk rests at a
    // known count while still running.
    r.stallAfter = 40;
    const QString url = resource("/p", r);
    DownloadChunk chunk(url, 0, 99);
    QSignalSpy progress(&chunk, &DownloadChunk::chunkProgress);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(chunk.bytesLength() == 40, 10000);
    chunk.pause();
    // No event loop runs between the two calls, so pause() has to stop the chunk before it
    // returns.
    QVERIFY(!chunk.isRunning());
    // -1 turns the stall off, so the resumed request can run to its end.
    r.stallAfter = -1;
    m_server.setResource("/p", r);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    // Bytes 0 to 39 are held, so the next one needed is 40; the end of the range stays 99.
    QCOMPARE(m_server.requests("/p").last().header("Range"), QByteArray("bytes=40-99"));
    QCOMPARE(readFile(chunk.completeObject()->bytes), m_body.left(100));
}

void TestDownloadChunk::completeAndIdleChunksIgnoreResumeAndPause() {
    DownloadChunk idle(m_server.url("/none"), 0, 9);
    idle.pause(); // nothing connected: nothing happens
    QVERIFY(!idle.isRunning());
    TestResource r;
    r.body = m_body;
    DownloadChunk chunk(resource("/c", r), 0, 99);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    // Taken after completion, so that any request sent by the second resume() shows up as a higher
    // count.
    const int requests = m_server.requests("/c").size();
    chunk.resume();
    chunk.pause();
    // A stray request or a second complete signal would arrive through the event loop, so it needs
    // time to appear before the counts are compared.
    QTest::qWait(100);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(m_server.requests("/c").size(), requests);
}

void TestDownloadChunk::savingACompleteChunkNamesTheSameFileEveryTime() {
    TestResource r;
    r.body = m_body;
    DownloadChunk chunk(resource("/s", r), 0, 999);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    // Saving must have no side effect on a finished chunk: two calls in a row give equal entries,
    // and the file they name still holds the bytes.
    const ChunkEntry a = chunk.getObjectToSave();
    const ChunkEntry b = chunk.getObjectToSave();
    QCOMPARE(a, b);
    QVERIFY(a.downloadStatus);
    QCOMPARE(readFile(a.bytes), m_body.left(1000));
}

void TestDownloadChunk::savingAnIncompleteChunkKeepsItsBytes() {
    TestResource r;
    r.body = m_body;
    r.stallAfter = 40;
    DownloadChunk chunk(resource("/i", r), 0, 99);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(chunk.bytesLength() == 40, 10000);
    chunk.pause();
    // The entry keeps the whole range, 0 to 99, while its file holds just the first 40 bytes. The
    // gap between the two is what a later resume has to fetch.
    const ChunkEntry entry = chunk.getObjectToSave();
    QVERIFY(!entry.downloadStatus);
    QCOMPARE(entry.fromByte, 0ULL);
    QCOMPARE(entry.toByte, 99ULL);
    QCOMPARE(readFile(entry.bytes), m_body.left(40));
    // It keeps its bytes: resumed in the same run it continues after them, in the same file.
    QCOMPARE(chunk.bytesLength(), 40);
    r.stallAfter = -1;
    m_server.setResource("/i", r);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    QCOMPARE(m_server.requests("/i").last().header("Range"), QByteArray("bytes=40-99"));
    // The file name must not change on resume, or an entry stored before it would point to a file
    // without the later bytes.
    QCOMPARE(chunk.completeObject()->bytes, entry.bytes);
    QCOMPARE(readFile(entry.bytes), m_body.left(100));
}

// In a part file the range sits at its own offsets and only the recorded count is trusted:
// what lies past it (reserved room, a later chunk's bytes, junk) is written over.
void TestDownloadChunk::partFileEntriesTrustOnlyTheirCount() {
    TestResource r;
    r.body = m_body;
    const QString url = resource("/p", r);
    const QString part =
        entryFile(QByteArray(500, 'x') + m_body.mid(500, 40) + QByteArray(260, 'j'));
    DownloadChunk chunk(url, 500, 599);
    chunk.setExpectedTotal(3000);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    // The last field is the count of held bytes: 40 from offset 500, so the request starts at 540.
    // The entries without a count in the rebuilding tests name a file that holds the chunk's bytes
    // from its own start.
    chunk.exportFromSaved({false, 500, 599, part, 40});
    QCOMPARE(chunk.bytesLength(), 40);
    chunk.resume();
    QVERIFY(complete.wait(10000));
    QCOMPARE(m_server.requests("/p").first().header("Range"), QByteArray("bytes=540-599"));
    const QByteArray after = readFile(part);
    QCOMPARE(after.size(), 800); // nothing appended, nothing cut
    QCOMPARE(after.mid(500, 100), m_body.mid(500, 100));
    QCOMPARE(after.left(500), QByteArray(500, 'x')); // other ranges untouched
    QCOMPARE(chunk.getObjectToSave().bytesLength, 100);

    // A complete count completes at once, without a request.
    DownloadChunk done(url, 500, 599);
    QSignalSpy doneSpy(&done, &DownloadChunk::complete);
    done.exportFromSaved({true, 500, 599, part, 100});
    // The count is 1 with no event loop run, so complete is emitted inside exportFromSaved(). A
    // listener has to be connected before that call.
    QCOMPARE(doneSpy.count(), 1);
    QCOMPARE(m_server.requests("/p").size(), 1);
}

// A running chunk that gives up the end of its range stops there: the bytes up to the end it
// returns are the body's, none after it is written, and it completes holding exactly its range.
void TestDownloadChunk::shrunkChunkWritesNothingPastItsNewEnd() {
    TestResource r;
    r.body = TestHttpServer::makeBody(1000000, 43);
    // At this rate the whole body takes about five seconds, which leaves the chunk running when
    // its range is shortened.
    r.bytesPerSecond = 200000;
    const QString url = resource("/shrink", r);
    // The file is filled with one known byte over its full size, so that anything written past the
    // new end can be seen.
    const QString part = entryFile(QByteArray(1000000, 'z'));
    DownloadChunk chunk(url, 0, 999999);
    chunk.setExpectedTotal(1000000);
    chunk.setPartFile(part);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(chunk.held() > 50000, 10000);
    // The argument is the first byte to give up and the result is the last byte kept. A running
    // chunk may settle on a later end than asked, so the test accepts any from 299999 up to, but
    // not including, the old end. Callers must use the returned value.
    const quint64 end = chunk.shrinkTo(300000);
    QVERIFY(end >= 299999 && end < 999999);
    QCOMPARE(chunk.toByte(), end);
    QVERIFY(complete.wait(20000));
    // The range starts at byte 0, so an inclusive end of end means end + 1 bytes held.
    QCOMPARE(chunk.held(), end + 1);
    const QByteArray after = readFile(part);
    QCOMPARE(after.left(qsizetype(end + 1)), r.body.left(qsizetype(end + 1)));
    QCOMPARE(after.mid(qsizetype(end + 1)), QByteArray(qsizetype(999999 - end), 'z'));
    // A chunk that is not running takes the new end as it is.
    DownloadChunk idle(url, 0, 999999);
    QCOMPARE(idle.shrinkTo(1000), quint64(999));
}

void TestDownloadChunk::rebuildingACompleteEntrySendsNothing() {
    const QString file = entryFile(m_body.mid(100, 100));
    DownloadChunk chunk(m_server.url("/never"), 100, 199);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.exportFromSaved({true, 100, 199, file});
    QCOMPARE(complete.count(), 1); // before the call returned
    QCOMPARE(chunk.bytesLength(), 100);
    QCOMPARE(chunk.completeObject()->bytes, file);
    // Gives a request sent by mistake the time to reach the server before the list is checked.
    QTest::qWait(100);
    QVERIFY(m_server.requests("/never").isEmpty());
}

void TestDownloadChunk::rebuildingAnIncompleteEntryTakesOverItsFile() {
    TestResource r;
    r.body = m_body;
    const QString url = resource("/r", r);
    const QString file = entryFile(m_body.left(40));
    DownloadChunk chunk(url, 0, 99);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.exportFromSaved({false, 0, 99, file});
    QVERIFY(m_server.requests("/r").isEmpty()); // it waits to be resumed
    chunk.resume();
    QVERIFY(complete.wait(10000));
    // The entry has no count, so the held bytes are taken from the file's size: 40 bytes, next
    // byte 40.
    QCOMPARE(m_server.requests("/r").first().header("Range"), QByteArray("bytes=40-99"));
    QCOMPARE(readFile(chunk.completeObject()->bytes), m_body.left(100));
}

// Each row gives the saved status, the size of the file found on disk and the Range header
// expected on resume. An empty range means that no request may be sent.
void TestDownloadChunk::rebuildingChecksTheEntrysFile_data() {
    QTest::addColumn<bool>("status");
    QTest::addColumn<int>("fileBytes"); // -1: no file
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("missing file starts over") << false << -1 << QByteArray("bytes=1000-1099");
    // The range is 100 bytes long. A file of 150 is cut to 100, which already completes the chunk.
    QTest::newRow("longer file is cut") << false << 150 << QByteArray();
    // The saved status is not enough by itself: with 60 of 100 bytes present, the chunk goes on
    // from 1000 + 60 = 1060.
    QTest::newRow("complete but short") << true << 60 << QByteArray("bytes=1060-1099");
    QTest::newRow("complete but missing") << true << -1 << QByteArray("bytes=1000-1099");
}

void TestDownloadChunk::rebuildingChecksTheEntrysFile() {
    QFETCH(bool, status);
    QFETCH(int, fileBytes);
    QFETCH(QByteArray, range);
    TestResource r;
    r.body = m_body;
    const QString url = resource("/k", r);
    // For -1 the path is named but no file is created; the counter keeps it from matching an
    // existing one.
    const QString file = fileBytes < 0 ? m_files.filePath(QString("absent-%1").arg(++m_entryCount))
                                       : entryFile(m_body.mid(1000, fileBytes));
    DownloadChunk chunk(url, 1000, 1099);
    chunk.setExpectedTotal(3000);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.exportFromSaved({status, 1000, 1099, file});
    chunk.resume();
    // The entry that is cut to size completes during exportFromSaved(). Waiting for a second
    // signal would then time out, so the count is looked at first.
    QVERIFY(complete.count() == 1 || complete.wait(10000));
    if (range.isEmpty())
        QVERIFY(m_server.requests("/k").isEmpty());
    else
        QCOMPARE(m_server.requests("/k").last().header("Range"), range);
    QCOMPARE(readFile(chunk.completeObject()->bytes), m_body.mid(1000, 100));
}

void TestDownloadChunk::serverIgnoringRanges_data() {
    QTest::addColumn<quint64>("from");
    QTest::addColumn<bool>("works");
    // An answer without ranges starts at byte 0 of the file, so it can serve a chunk that starts
    // there. A chunk from 1000 would get the wrong bytes at its start.
    QTest::newRow("chunk at byte 0") << 0ULL << true;
    QTest::newRow("later chunk") << 1000ULL << false;
}

void TestDownloadChunk::serverIgnoringRanges() {
    QFETCH(quint64, from);
    QFETCH(bool, works);
    TestResource r;
    r.body = m_body;
    r.stallAfter = 40;
    r.stallCount = 1;
    const QString url = resource("/whole", r);
    // Held bytes first, from a server that honours ranges.
    TestResource ranged;
    ranged.body = m_body;
    ranged.stallAfter = 40;
    DownloadChunk chunk(resource("/ranged", ranged), from, from + 999);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(chunk.bytesLength() == 40, 10000);
    chunk.pause();
    // The 40 bytes held from /ranged are handed to a second chunk that asks /whole, so the server
    // without ranges meets a chunk that already has data.
    const ChunkEntry saved = chunk.getObjectToSave();
    r.ranges = false;
    r.stallAfter = -1;
    m_server.setResource("/whole", r);
    DownloadChunk again(url, from, from + 999);
    again.setExpectedTotal(3000);
    QSignalSpy complete(&again, &DownloadChunk::complete);
    QSignalSpy failed(&again, &DownloadChunk::failed);
    again.exportFromSaved(saved);
    again.resume();
    if (works) {
        QVERIFY(complete.wait(10000));
        // The server sends all 3000 bytes, but the file must end up with just the first 1000.
        QCOMPARE(readFile(again.completeObject()->bytes), m_body.left(1000));
    } else {
        QVERIFY(failed.wait(10000));
        // The third argument of failed is the message.
        QVERIFY(failed.first().at(2).toString().contains("no longer serves parts"));
        QCOMPARE(again.bytesLength(), 40); // nothing lost
    }
}

void TestDownloadChunk::unrecoverableAnswersStopTheChunk_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << 404 << 3000ULL << "HTTP 404";
    QTest::newRow("416") << 416 << 3000ULL << "416";
    // Status 0 leaves the server answering normally. The failure comes from the sizes: the chunk
    // expects a total of 5000 and the body has 3000.
    QTest::newRow("size changed") << 0 << 5000ULL << "changed";
}

void TestDownloadChunk::unrecoverableAnswersStopTheChunk() {
    QFETCH(int, status);
    QFETCH(quint64, total);
    QFETCH(QString, message);
    TestResource r;
    r.body = m_body;
    r.status = status;
    DownloadChunk chunk(resource("/bad", r), 100, 199);
    chunk.setExpectedTotal(total);
    QSignalSpy failed(&chunk, &DownloadChunk::failed);
    QSignalSpy retrying(&chunk, &DownloadChunk::retrying);
    chunk.resume();
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().at(2).toString().contains(message),
             qPrintable(failed.first().at(2).toString()));
    // These answers would not improve on a second try, so the chunk has to fail without a single
    // retry.
    QVERIFY(retrying.isEmpty());
    QVERIFY(!chunk.isRunning());
}

void TestDownloadChunk::serverErrorsAndDropsAreRetried() {
    TestResource r;
    r.body = m_body;
    // A 503 may pass, unlike the answers in the previous test, so the chunk keeps trying until the
    // resource is changed below.
    r.status = 503;
    const QString url = resource("/flaky", r);
    DownloadChunk chunk(url, 0, 2999);
    chunk.setExpectedTotal(3000);
    QSignalSpy retrying(&chunk, &DownloadChunk::retrying);
    QSignalSpy complete(&chunk, &DownloadChunk::complete);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(retrying.count() >= 2, 10000);
    QCOMPARE(retrying.at(0).at(3).toInt(), 0);   // the first retry at once
    QCOMPARE(retrying.at(1).at(3).toInt(), 500); // then backing off
    r.status = 0;
    // Two connections are dropped after 700 bytes each. The first brings bytes 0 to 699, the
    // second 700 to 1399, and the third asks from 1400 and finishes.
    r.dropAfter = 700;
    r.dropCount = 2;
    m_server.setResource("/flaky", r);
    QVERIFY(complete.wait(15000));
    QCOMPARE(readFile(chunk.completeObject()->bytes), m_body);
    const auto ranges = m_server.requests("/flaky");
    QCOMPARE(ranges.last().header("Range"), QByteArray("bytes=1400-2999"));
}

// A server that gives a few bytes per connection must still use up the retries: only a
// meaningful amount of new bytes starts the count over.
void TestDownloadChunk::tricklingServerStillCountsAsFailing() {
    TestResource r;
    r.body = TestHttpServer::makeBody(1000000, 8);
    r.dropAfter = 2000;
    const QString url = resource("/trickle", r);
    DownloadChunk chunk(url, 0, 999999);
    chunk.setExpectedTotal(1000000);
    QSignalSpy retrying(&chunk, &DownloadChunk::retrying);
    chunk.resume();
    QTRY_VERIFY_WITH_TIMEOUT(retrying.count() >= 3, 10000);
    chunk.pause();
    // The second argument is the number of the attempt. It reaches 3 although each connection
    // brought 2000 new bytes, so that amount does not reset the count.
    QCOMPARE(retrying.at(2).at(1).toInt(), 3);
    QVERIFY(chunk.bytesLength() >= 4000); // the bytes themselves are kept
}

void TestDownloadChunk::fullDiskPausesWithTheBytesAcknowledged() {
    // 256 KiB is 262144 bytes, far less than the 1000000 of the body, so the disk has to fill
    // during the transfer.
    TinyDisk disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP("needs root to mount a small tmpfs");
    // Set before the chunk exists, so that its file is created on the small disk.
    qputenv("VARN_CHUNK_DIR", disk.path().toLocal8Bit());
    TestResource r;
    r.body = TestHttpServer::makeBody(1000000, 7);
    DownloadChunk chunk(resource("/big", r), 0, 999999);
    QSignalSpy failed(&chunk, &DownloadChunk::failed);
    chunk.resume();
    QVERIFY(failed.wait(10000));
    // Put back before the checks that follow, because a failing check leaves the function and
    // later tests would still use the small disk.
    qputenv("VARN_CHUNK_DIR", m_chunks.path().toLocal8Bit());
    QVERIFY2(failed.first().at(2).toString().contains("No space"),
             qPrintable(failed.first().at(2).toString()));
    // The count and the file must agree after the failed write, since the next request starts
    // right after the counted bytes.
    const qint64 held = chunk.bytesLength();
    QVERIFY(held > 0);
    QVERIFY(!chunk.isRunning());
    const ChunkEntry entry = chunk.getObjectToSave();
    QCOMPARE(readFile(entry.bytes), r.body.left(held)); // a prefix, never a torn tail
}

void TestDownloadChunk::droppedChunkDeletesOnlyFilesNoRecordNames() {
    TestResource r;
    r.body = m_body;
    r.stallAfter = 40;
    const QString url = resource("/drop", r);
    // A directory of its own means the search at the end finds the files of these three chunks and
    // no others.
    QTemporaryDir chunkDir;
    qputenv("VARN_CHUNK_DIR", chunkDir.path().toLocal8Bit());
    // The names are kept outside the block because the files are checked after the chunks are
    // destroyed.
    QString ownFile;
    ChunkEntry saved;
    {
        DownloadChunk a(url, 0, 99);
        a.resume();
        QTRY_VERIFY_WITH_TIMEOUT(a.bytesLength() == 40, 10000);
        // a is saved without a call to pause() first, while b is paused and then saved. Both hand
        // out their file name, so both files have to outlive their chunk.
        saved = a.getObjectToSave();
        DownloadChunk b(url, 0, 99);
        b.resume();
        QTRY_VERIFY_WITH_TIMEOUT(b.bytesLength() == 40, 10000);
        b.pause();
        const ChunkEntry peek = b.getObjectToSave(); // hands it out
        ownFile = peek.bytes;
        DownloadChunk c(url, 0, 99);
        c.resume();
        QTRY_VERIFY_WITH_TIMEOUT(c.bytesLength() == 40, 10000);
        // c is dropped while running: its file belongs to nobody.
    }
    qputenv("VARN_CHUNK_DIR", m_chunks.path().toLocal8Bit());
    QVERIFY(QFile::exists(saved.bytes));
    QVERIFY(QFile::exists(ownFile));
    int chunkFiles = 0;
    QDirIterator it(chunkDir.path(), {"chunk-*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Leaves out the two files that an entry names. Another one of 40 bytes would be c's,
        // whose name was never handed out and which has to go with its chunk.
        if (path != saved.bytes && path != ownFile && QFileInfo(path).size() == 40)
            ++chunkFiles;
    }
    QCOMPARE(chunkFiles, 0);
}

// The chunks and the loopback server share this process and its event loop, which turns while
// wait(), qWait() and the QTRY macros are waiting.
QTEST_GUILESS_MAIN(TestDownloadChunk)
#include "test_download_chunk.moc"
