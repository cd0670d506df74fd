// Work moving to the free connections: a part that would end last gives up the end of its range
// to a new part, against the loopback server with one slow connection, through a kill right
// after such a split, and from a record written before parts could split.
#include "downloadManager/CrashManifest.h"
#include "downloadManager/DownloadChunk.h"
#include "downloadManager/MultiPartDownload.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

constexpr qint64 kSize = 8 * 1024 * 1024;
constexpr qint64 kQuarter = kSize / 4;

struct Asked {
    quint64 first = 0;
    quint64 last = 0;
};

// The ranges the parts asked for (the probe's aside), in arrival order.
QList<Asked> askedRanges(const QList<varn::test::TestRequest>& requests) {
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d+)$"));
    QList<Asked> asked;
    for (const auto& r : requests) {
        const auto m = range.match(QString::fromLatin1(r.header("Range")));
        if (m.hasMatch() && !(m.captured(1) == "0" && m.captured(2) == "1024"))
            asked.append({m.captured(1).toULongLong(), m.captured(2).toULongLong()});
    }
    return asked;
}

QList<CrashManifest::Contents> manifestsIn(const QString& root) {
    QList<CrashManifest::Contents> found;
    QDirIterator it(root, {"download-*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(CrashManifest::read(it.next()));
    return found;
}

int runningCount(const MultiPartDownload& d) {
    int n = 0;
    for (const DownloadChunk* c : d.chunkList())
        n += c->isRunning() ? 1 : 0;
    return n;
}

} // namespace

class TestDynamicSplit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void slowPartIsSplitWhileItRuns();
    void killRightAfterASplitResumesWithoutRefetching();
    void recordFromBeforeSplitsResumes();
    void slowConnectionIsReplacedWhileTheOthersRun();

private:
    // A file of kSize in which the part starting at the second quarter is served slowly.
    QString serveWithOneSlowPart(const QString& path, qint64 fastRate) {
        m_resource.body = TestHttpServer::makeBody(kSize, 41);
        m_resource.bytesPerSecond = fastRate;
        m_resource.slowRangeStart = kQuarter;
        m_resource.slowBytesPerSecond = 100000;
        m_server.setResource(path, m_resource);
        return m_server.url(path);
    }
    // Resumes the saved download to its end; false when it does not end or runs more than
    // `connections` parts at a time.
    bool resumeSaved(const SavedDownloadRecord& record, int connections) {
        MultiPartDownload d(record.uri, record.maxChunks, 1024, true);
        d.setExpectedSize(record.fileSize());
        QSignalSpy live(&d, &MultiPartDownload::streamLive);
        if (!live.wait(10000))
            return false;
        d.exportFromSaved(record);
        QSignalSpy complete(&d, &MultiPartDownload::complete);
        d.resume();
        int most = 0;
        connect(&d, &MultiPartDownload::chunkProgress, this,
                [&] { most = qMax(most, runningCount(d)); });
        const bool done = complete.wait(30000);
        return done && most <= connections;
    }

    TestHttpServer m_server;
    TestResource m_resource;
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_docs;
};

void TestDynamicSplit::initTestCase() {
    qputenv("VARN_CHUNK_DIR", m_root.filePath("chunks").toLocal8Bit());
    QVERIFY(m_server.isListening());
}

void TestDynamicSplit::init() {
    m_docs = std::make_unique<QTemporaryDir>();
    qputenv("VARN_DOCUMENTS_DIR", m_docs->path().toLocal8Bit());
    m_server.clearRequests();
}

// The fast parts end at once; the slow one gives up the end of its range, again and again, to
// new connections, never more than the four asked for at a time, and the bytes are exact. The
// progress never goes back and its total is the file's size.
void TestDynamicSplit::slowPartIsSplitWhileItRuns() {
    MultiPartDownload d(serveWithOneSlowPart("/split.bin", 0), 4);
    QSignalSpy complete(&d, &MultiPartDownload::complete);
    qint64 last = 0;
    bool monotonic = true;
    bool totalRight = true;
    int most = 0;
    connect(&d, &MultiPartDownload::chunkProgress, this, [&](const ChunkProgressEvent& e) {
        monotonic = monotonic && e.bytesLoaded >= last;
        totalRight = totalRight && e.bytesTotal == kSize;
        last = e.bytesLoaded;
        most = qMax(most, runningCount(d));
    });
    d.resume();
    QVERIFY(complete.wait(60000));
    QVERIFY(d.splitCount() >= 1);
    QCOMPARE(d.chunkList().size(), 4 + qsizetype(d.splitCount()));
    QVERIFY(monotonic && totalRight);
    QCOMPARE(last, kSize);
    QVERIFY2(most <= 4, qPrintable(QString::number(most)));
    // The slow part stopped at its new end, which a new part continued from.
    const DownloadChunk* slow = d.chunkList().at(1);
    QCOMPARE(slow->fromByte(), quint64(kQuarter));
    QVERIFY(slow->toByte() < quint64(2 * kQuarter - 1));
    QCOMPARE(d.chunkList().at(2)->fromByte(), slow->toByte() + 1);
    QCOMPARE(readFile(m_docs->filePath("split.bin")), m_resource.body);
}

// A process killed right after a split leaves a manifest that names the split: the resume asks
// for each range from the first byte its entry does not claim to the entry's end, so no byte is
// asked for twice and the slow part does not fetch the new part's range again.
void TestDynamicSplit::killRightAfterASplitResumesWithoutRefetching() {
    const QString url = serveWithOneSlowPart("/killed.bin", 1500000);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SPLIT_CHILD), {url, "4"});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains("split") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    QVERIFY2(said.contains("split"), said.constData());
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished());

    const QList<CrashManifest::Contents> left = manifestsIn(m_root.filePath("chunks"));
    QCOMPARE(left.size(), 1);
    const SavedDownloadRecord record = left.first().record;
    QCOMPARE(record.parallel, 4u);
    QVERIFY(record.entries.size() >= 5);
    // The slow part's entry ends where the new part's begins, both before the third quarter.
    const ChunkEntry& slow = record.entries.at(1);
    QCOMPARE(slow.fromByte, quint64(kQuarter));
    QVERIFY(slow.toByte < quint64(2 * kQuarter - 1));
    QVERIFY(slow.bytesLength > 0); // its claim survived the split
    QCOMPARE(record.entries.at(2).fromByte, slow.toByte + 1);

    m_server.clearRequests();
    m_resource.slowRangeStart = -1;
    m_resource.bytesPerSecond = 0;
    m_server.setResource("/killed.bin", m_resource);
    QVERIFY(resumeSaved(record, 4));
    QCOMPARE(readFile(m_docs->filePath("killed.bin")), m_resource.body);

    // Every range asked for after the resume starts where an entry's claim ends or where a new
    // split begins, never inside bytes that a claim or an earlier request of the resume covers.
    QList<Asked> covered;
    for (const ChunkEntry& e : record.entries) {
        if (e.bytesLength > 0)
            covered.append({e.fromByte, e.fromByte + quint64(e.bytesLength) - 1});
    }
    const QList<Asked> asked = askedRanges(m_server.requests("/killed.bin"));
    QVERIFY(!asked.isEmpty());
    for (const Asked& a : asked) {
        for (const Asked& c : std::as_const(covered))
            QVERIFY2(a.first < c.first || a.first > c.last,
                     qPrintable(QStringLiteral("%1 asked again").arg(a.first)));
        for (const ChunkEntry& e : record.entries) {
            if (a.first == e.fromByte + quint64(e.bytesLength))
                QCOMPARE(a.last, e.toByte); // the slow part's range ends where the new one starts
        }
        covered.append({a.first, a.first});
    }
}

// A record as builds before splitting wrote it (no connection count, one entry per part) resumes
// to the exact bytes, its parts splitting as they end, never more than one connection per entry.
void TestDynamicSplit::recordFromBeforeSplitsResumes() {
    const QString url = serveWithOneSlowPart("/old.bin", 0);
    const QString part = m_docs->filePath(".varn-old001.part");
    QByteArray held(kSize, '\0');
    QVariantMap map{{"uri", url}, {"maxChunks", 4}};
    for (int i = 0; i < 4; ++i) {
        const qint64 from = i * kQuarter;
        const qint64 h = i == 0 ? kQuarter : 100000 * i;
        held.replace(from, h, m_resource.body.mid(from, h));
        map.insert(QString::number(i), QVariantMap{{"downloadStatus", h == kQuarter},
                                                   {"fromByte", from},
                                                   {"toByte", from + kQuarter - 1},
                                                   {"bytes", part},
                                                   {"bytesLength", h}});
    }
    QVERIFY(varn::test::writeFile(part, held));
    const QVariantMap stored =
        QJsonDocument::fromVariant(map).toVariant().toMap(); // through JSON, as stored
    const SavedDownloadRecord record = SavedDownloadRecord::fromVariantMap(stored);
    QCOMPARE(record.parallel, 0u);
    // The slow range starts where the second entry's claim ends.
    m_resource.slowRangeStart = kQuarter + 100000;
    m_server.setResource("/old.bin", m_resource);
    QVERIFY(resumeSaved(record, 4));
    QCOMPARE(readFile(m_docs->filePath("old.bin")), m_resource.body);
}

// While every part still runs (no connection is free for a split), the one far below the others
// is closed and asked again from its first byte not held, on a new connection, which the server
// serves at the usual rate.
void TestDynamicSplit::slowConnectionIsReplacedWhileTheOthersRun() {
    m_resource.body = TestHttpServer::makeBody(3 * kSize / 2, 44);
    m_resource.bytesPerSecond = 500000;
    m_resource.slowRangeStart = 3 * kSize / 8;
    m_resource.slowBytesPerSecond = 40000;
    m_server.setResource("/replaced.bin", m_resource);
    MultiPartDownload d(m_server.url("/replaced.bin"), 4);
    QSignalSpy complete(&d, &MultiPartDownload::complete);
    d.resume();
    QVERIFY(complete.wait(60000));
    QVERIFY(d.replacementCount() >= 1 &&
            d.replacementCount() <= MultiPartDownload::MAX_REPLACEMENTS);
    bool askedAgain = false;
    for (const Asked& a : askedRanges(m_server.requests("/replaced.bin")))
        askedAgain = askedAgain ||
                     (a.first > quint64(3 * kSize / 8) && a.last == quint64(6 * kSize / 8 - 1));
    QVERIFY(askedAgain);
    QCOMPARE(readFile(m_docs->filePath("replaced.bin")), m_resource.body);
}

QTEST_GUILESS_MAIN(TestDynamicSplit)
#include "test_dynamic_split.moc"
