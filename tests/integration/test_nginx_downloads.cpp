// Downloads from a real nginx on loopback. Whatever the size, the part count, a redirect, a name
// that needs encoding again, a name already taken or a pause-save-rebuild in the middle, the
// written file must hold exactly the served bytes, and no chunk file may outlive its download.
#include "downloadManager/MultiPartDownload.h"
#include "downloadManager/PercentDecoding.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace varn;
using varn::test::filesIn;
using varn::test::NginxServer;
using varn::test::TestCertificates;
using varn::test::TestHttpServer;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kDownloadTimeoutMs = 120000;
// Split over four parts this is 1 MiB each; at 256 KiB a second per connection a part needs about
// four seconds, while all four together pass the first quarter of the file after about one.
// savedMidwayAndRebuilt pauses in that gap.
constexpr qint64 kPacedSize = 4 * kMiB;
// Slow enough per connection that a pause lands while every part is still running.
constexpr char kPacedRate[] = "256k";

struct ServedFile {
    const char* name;
    qint64 size;
};

// The position in this table picks the seed of the body, so no two files are made with the same
// one. Sizes sit on and just past 1024 and 1 MiB to reach the edges of the split: 1 MiB + 3 bytes
// divides evenly by neither 3 nor 8, so its parts cannot all be the same length.
const ServedFile kServedFiles[] = {
    {"empty.bin", 0},
    {"one.bin", 1},
    {"1024.bin", 1024},
    {"1025.bin", 1025},
    {"3000.bin", 3000},
    {"1MiB+3.bin", kMiB + 3},
    {"big.bin", 20 * kMiB},
    {"64MiB.bin", 64 * kMiB},
    {"My File.bin", 70000},
    {"файл.bin", 70001},
    {"Müller.bin", 70002},
    {"twice.bin", kMiB + 777},
    {"slow/paced.bin", kPacedSize},
};

// How a download ended, with what it said on the way.
struct Outcome {
    // fetch() also sets "timeout" here when no ending signal came in time.
    QString end; // "complete", "streamGone", "failed", "inert"; empty while running
    QString message;
    // Filled only on completion, since the name can depend on a redirect or on files that are
    // already there.
    QString filename;
    QStringList retries;
    // -1 means that no progress was ever reported, which 0 could not tell from a report of nothing
    // loaded.
    qint64 lastLoaded = -1;
    qint64 lastTotal = -1;
};

// Call this before resume(), so that no signal goes unrecorded. The handlers keep references to
// both arguments, and the download is also their context object: the connections end with it, and
// the outcome must stay in place for as long as the download can still emit.
void watch(MultiPartDownload& d, Outcome& o) {
    QObject::connect(&d, &MultiPartDownload::complete, &d, [&] {
        o.end = QStringLiteral("complete");
        o.filename = d.filename();
    });
    QObject::connect(&d, &MultiPartDownload::streamGone, &d,
                     [&] { o.end = QStringLiteral("streamGone"); });
    QObject::connect(&d, &MultiPartDownload::inert, &d, [&] { o.end = QStringLiteral("inert"); });
    QObject::connect(&d, &MultiPartDownload::failed, &d,
                     [&](varn::FailureKind, const QString& message) {
                         o.end = QStringLiteral("failed");
                         o.message = message;
                     });
    QObject::connect(
        &d, &MultiPartDownload::retrying, &d,
        [&](int chunk, int attempt, const QString& reason, int) {
            o.retries.append(
                QStringLiteral("chunk %1 attempt %2: %3").arg(chunk).arg(attempt).arg(reason));
        });
    QObject::connect(&d, &MultiPartDownload::chunkProgress, &d, [&](const ChunkProgressEvent& e) {
        o.lastLoaded = e.bytesLoaded;
        o.lastTotal = e.bytesTotal;
    });
}

// Runs the event loop until one of the ending signals has set the outcome's end, so it returns
// early on a failure as well. True says only that the download ended; the caller must still look
// at how.
bool waitForEnd(const Outcome& o, int timeoutMs = kDownloadTimeoutMs) {
    return QTest::qWaitFor([&] { return !o.end.isEmpty(); }, timeoutMs);
}

// Runs one download from start to end and destroys it on return. Tests that need the object
// afterwards, for its chunk list or probe status, build their own and call watch() themselves.
Outcome fetch(const QString& decodedUrl, quint32 parts) {
    MultiPartDownload d(decodedUrl, parts);
    Outcome o;
    watch(d, o);
    d.resume();
    if (!waitForEnd(o))
        o.end = QStringLiteral("timeout");
    return o;
}

QString describe(const Outcome& o) {
    return QStringLiteral("ended: %1 %2; retries: %3")
        .arg(o.end, o.message, o.retries.join(QStringLiteral(" | ")));
}

// Empty when both files hold the same bytes; otherwise where they part.
QString differenceBetween(const QString& expectedPath, const QString& actualPath) {
    QFile expected(expectedPath);
    QFile actual(actualPath);
    if (!expected.open(QIODevice::ReadOnly) || !actual.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open %1 or %2").arg(expectedPath, actualPath);
    // Equal sizes are also what keeps the search below in bounds: both files then give blocks of
    // the same length, so two unequal blocks must differ at some index that both have. Two empty
    // files skip the loop and count as equal.
    if (expected.size() != actual.size())
        return QStringLiteral("%1 bytes written, %2 served")
            .arg(actual.size())
            .arg(expected.size());
    for (qint64 offset = 0; !expected.atEnd(); offset += kMiB) {
        const QByteArray a = expected.read(kMiB);
        const QByteArray b = actual.read(kMiB);
        if (a != b) {
            qint64 i = 0;
            while (a.at(i) == b.at(i))
                ++i;
            // With byte 1048581 wrong, the first 1 MiB block matches, offset becomes 1048576, and
            // the search stops at i = 5, which adds up to the position in the whole file.
            return QStringLiteral("first wrong byte at offset %1").arg(offset + i);
        }
    }
    return {};
}

QString documentsPath(const QString& name) {
    return platform::Paths::documentsDir() + '/' + name;
}

// -1 stands for a missing file, so that a result of 0 or more proves the file exists even when it
// is empty.
qint64 fileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

} // namespace

// The servers and folders are made once and shared by all test functions. The documents folder is
// not emptied in between, so a test whose file name is downloaded again later has to remove its
// file, or the next download gets a numbered name.
class TestNginxDownloads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void downloadsMatchServedBytes_data();
    void downloadsMatchServedBytes();
    void followsRedirect();
    void nameIsEncodedAgain_data();
    void nameIsEncodedAgain();
    void missingFileIsGone();
    void takenNameGetsNumber();
    void savedMidwayAndRebuilt();
    void httpsVerifiesTheCertificate_data();
    void httpsVerifiesTheCertificate();

private:
    QString servedPath(const QString& name) const { return m_served.filePath(name); }
    QString decodedUrl(const QString& typedPath) const;
    QStringList leftoverChunkFiles() const;
    void checkWritten(const Outcome& o, const QString& servedName, const QString& writtenName);

    QTemporaryDir m_served;
    QTemporaryDir m_documents;
    QTemporaryDir m_chunks;
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    // Members are destroyed in reverse order, so both servers go before the folder and the
    // certificates they use. Keep them declared after those.
    std::unique_ptr<NginxServer> m_nginx;
    TestCertificates m_certificates;
    std::unique_ptr<NginxServer> m_tlsNginx; // the same files over https
};

void TestNginxDownloads::initTestCase() {
    for (const QTemporaryDir* dir : {&m_served, &m_documents, &m_chunks, &m_home, &m_config})
        QVERIFY(dir->isValid());
    // These must be set before the first download is made, so that it works in the temporary
    // folders. documentsPath() looks for the results in the same place, through Paths.
    qputenv("VARN_DOCUMENTS_DIR", m_documents.path().toLocal8Bit());
    qputenv("VARN_CHUNK_DIR", m_chunks.path().toLocal8Bit());
    qputenv("VARN_HOME_DIR", m_home.path().toLocal8Bit());
    qputenv("VARN_CONFIG_DIR", m_config.path().toLocal8Bit());
    qputenv("VARN_LOW_SPEED_TIME", "3");
    // Opening a file for writing does not create its folder, so this one has to exist before the
    // loop reaches slow/paced.bin.
    QVERIFY(QDir(m_served.path()).mkpath(QStringLiteral("slow")));
    quint32 seed = 1;
    for (const ServedFile& f : kServedFiles) {
        QFile file(servedPath(QString::fromUtf8(f.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The count shows only that the bytes were accepted; they are flushed when the QFile goes
        // out of scope at the end of each pass, before a server starts to serve them.
        QCOMPARE(file.write(TestHttpServer::makeBody(f.size, seed++)), f.size);
    }
    // The rate limit applies to each connection by itself, so more parts make the whole download
    // faster but no single part.
    m_nginx = std::make_unique<NginxServer>(
        m_served.path(), QStringLiteral("location = /moved { return 302 /big.bin; }\n"
                                        "        location /slow/ { limit_rate %1; }")
                             .arg(QLatin1String(kPacedRate)));
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->error()));
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    m_tlsNginx = std::make_unique<NginxServer>(m_served.path());
    m_tlsNginx->useTls(m_certificates.serverCertificate(), m_certificates.serverKey());
    QVERIFY2(m_tlsNginx->start(), qPrintable(m_tlsNginx->error()));
    // Only a bundle that a test names here may vouch for the test's CA.
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("CURL_CA_BUNDLE");
}

// Every download, finished or dropped, must leave the chunk folder as it found it: nothing but
// the lock of this process's folder.
void TestNginxDownloads::cleanup() {
    // Qt Test calls this after each data row, when the downloads local to the test function are
    // already destroyed. A file found here was therefore left behind for good.
    QVERIFY2(leftoverChunkFiles().isEmpty(), qPrintable(leftoverChunkFiles().join('\n')));
}

QStringList TestNginxDownloads::leftoverChunkFiles() const {
    QStringList left;
    for (const QString& path : filesIn(m_chunks.path())) {
        if (QFileInfo(path).fileName() != QStringLiteral(".lock"))
            left.append(path);
    }
    return left;
}

QString TestNginxDownloads::decodedUrl(const QString& typedPath) const {
    return percentDecode(m_nginx->url(typedPath));
}

// A failed check returns from this helper only, not from the test that called it. A caller that
// goes on to use the result must ask QTest::currentTestFailed() first.
void TestNginxDownloads::checkWritten(const Outcome& o, const QString& servedName,
                                      const QString& writtenName) {
    QVERIFY2(o.end == QStringLiteral("complete"), qPrintable(describe(o)));
    QCOMPARE(o.filename, writtenName);
    QCOMPARE(differenceBetween(servedPath(servedName), documentsPath(writtenName)), QString());
    // nginx answers every range correctly; a retry here means a good answer was refused.
    QVERIFY2(o.retries.isEmpty(), qPrintable(describe(o)));
}

void TestNginxDownloads::downloadsMatchServedBytes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("parts");
    QTest::addColumn<int>("chunks"); // parts actually used
    struct Row {
        const char* name;
        quint32 parts;
        int chunks;
    };
    // The expected counts follow one part for each whole 1024 bytes, at least one for a file with
    // content, and no more than asked for: 1025 bytes give 1, 3000 give 2 whether 3 or 8 are asked
    // for, and 1 MiB + 3 gives all 8. An empty file has no parts.
    const Row rows[] = {
        {"empty.bin", 3, 0},  {"one.bin", 3, 1},   {"1024.bin", 3, 1},   {"1025.bin", 3, 1},
        {"3000.bin", 3, 2},   {"3000.bin", 8, 2},  {"1MiB+3.bin", 1, 1}, {"1MiB+3.bin", 3, 3},
        {"1MiB+3.bin", 8, 8}, {"big.bin", 1, 1},   {"big.bin", 3, 3},    {"big.bin", 8, 8},
        {"64MiB.bin", 3, 3},  {"64MiB.bin", 8, 8},
    };
    for (const Row& r : rows) {
        QTest::addRow("%s x%u", r.name, r.parts)
            << QString::fromUtf8(r.name) << r.parts << r.chunks;
    }
}

void TestNginxDownloads::downloadsMatchServedBytes() {
    QFETCH(QString, name);
    QFETCH(quint32, parts);
    QFETCH(int, chunks);
    MultiPartDownload d(decodedUrl('/' + name), parts);
    Outcome o;
    watch(d, o);
    d.resume();
    QVERIFY2(waitForEnd(o), "download did not end");
    checkWritten(o, name, name);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(d.chunkList().size(), chunks);
    const qint64 size = QFileInfo(servedPath(name)).size();
    QCOMPARE(d.size(), quint64(size));
    // An empty file has no part that could report progress, so the last values may still be -1.
    if (size > 0) {
        QCOMPARE(o.lastLoaded, size);
        QCOMPARE(o.lastTotal, size);
    }
    QVERIFY(QFile::remove(documentsPath(name))); // the next row writes the same name
}

void TestNginxDownloads::followsRedirect() {
    const Outcome o = fetch(decodedUrl(QStringLiteral("/moved")), 8);
    // The name comes from where the redirect leads, not from the URL asked for.
    checkWritten(o, QStringLiteral("big.bin"), QStringLiteral("big.bin"));
    QVERIFY(QFile::remove(documentsPath(QStringLiteral("big.bin"))));
}

void TestNginxDownloads::nameIsEncodedAgain_data() {
    QTest::addColumn<QString>("typedPath");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "/My%20File.bin"
                           << "My File.bin";
    QTest::newRow("UTF-8") << "/%D1%84%D0%B0%D0%B9%D0%BB.bin" << QString::fromUtf8("файл.bin");
    // ü is U+00FC and would fit in the single byte FC, but the file's name on disk holds the two
    // UTF-8 bytes C3 BC. A request built from one byte per character would ask for another name
    // and get 404.
    QTest::newRow("UTF-8 below 256") << "/M%C3%BCller.bin" << QString::fromUtf8("Müller.bin");
}

// The engine holds the decoded URL; nginx finds the file only if every request asks for the
// bytes of its name exactly as they were typed.
void TestNginxDownloads::nameIsEncodedAgain() {
    QFETCH(QString, typedPath);
    QFETCH(QString, name);
    const QString url = decodedUrl(typedPath);
    // Makes sure that the engine really starts from the decoded name; with the escapes still in
    // place the test would pass without anything being encoded again.
    QVERIFY(url.endsWith('/' + name));
    const Outcome o = fetch(url, 3);
    checkWritten(o, name, name);
}

void TestNginxDownloads::missingFileIsGone() {
    // Earlier tests leave their files in this folder, so the check compares listings and does not
    // expect an empty one.
    const QStringList before = filesIn(m_documents.path());
    MultiPartDownload d(decodedUrl(QStringLiteral("/no/such.bin")), 3);
    Outcome o;
    watch(d, o);
    d.resume();
    QVERIFY2(waitForEnd(o), "download did not end");
    QCOMPARE(o.end, QStringLiteral("streamGone"));
    QCOMPARE(d.probeStatus(), 404);
    QCOMPARE(filesIn(m_documents.path()), before);
}

void TestNginxDownloads::takenNameGetsNumber() {
    const QString url = decodedUrl(QStringLiteral("/twice.bin"));
    const Outcome first = fetch(url, 4);
    checkWritten(first, QStringLiteral("twice.bin"), QStringLiteral("twice.bin"));
    if (QTest::currentTestFailed())
        return;
    const QDateTime firstWritten =
        QFileInfo(documentsPath(QStringLiteral("twice.bin"))).lastModified();
    const Outcome second = fetch(url, 4);
    checkWritten(second, QStringLiteral("twice.bin"), QStringLiteral("twice (1).bin"));
    QCOMPARE(differenceBetween(servedPath(QStringLiteral("twice.bin")),
                               documentsPath(QStringLiteral("twice.bin"))),
             QString());
    // Both downloads carry the same bytes, so comparing content alone would not notice the first
    // file being written over; its time of change does.
    QCOMPARE(QFileInfo(documentsPath(QStringLiteral("twice.bin"))).lastModified(), firstWritten);
}

void TestNginxDownloads::savedMidwayAndRebuilt() {
    const QString name = QStringLiteral("paced.bin");
    auto d = std::make_unique<MultiPartDownload>(decodedUrl(QStringLiteral("/slow/paced.bin")), 4);
    Outcome running;
    watch(*d, running);
    d->resume();
    // Also stops when the download ends early, so that the next check reports the reason instead
    // of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(d->bytesLoaded() >= kPacedSize / 4 || !running.end.isEmpty(), 60000);
    QVERIFY2(running.end.isEmpty(), qPrintable(describe(running)));
    d->pause();
    SavedDownloadRecord record;
    try {
        record = d->getObjectToSave();
    } catch (const VarnError& e) {
        QFAIL(qPrintable(e.message()));
    }
    // The first download has to be gone before the rebuilt one takes over its part file, as it
    // would be after a restart of the app.
    d.reset();
    QCOMPARE(record.entries.size(), 4);
    qint64 held = 0;
    const QString partFile = record.entries.first().bytes;
    for (const ChunkEntry& entry : record.entries) {
        // Every part sits in the one part file, which dropping the download must leave.
        QCOMPARE(entry.bytes, partFile);
        QVERIFY2(!entry.downloadStatus, "a part finished before the pause; slow the server down");
        held += entry.bytesLength;
    }
    QVERIFY(fileSize(partFile) >= 0);
    QVERIFY(QFileInfo(partFile).fileName().startsWith('.'));
    // The lower bound shows that saving lost none of the quarter that had arrived before the
    // pause; the upper one that something is left for the rebuilt download to fetch.
    QVERIFY(held >= kPacedSize / 4 && held < kPacedSize);

    MultiPartDownload rebuilt(record.uri, record.maxChunks, 1024, true);
    Outcome o;
    watch(rebuilt, o);
    QSignalSpy live(&rebuilt, &MultiPartDownload::streamLive);
    // The order matters: the saved parts are handed over once the stream is known to be live, and
    // only then does resume() start the transfer.
    QVERIFY2(live.wait(30000), qPrintable(describe(o)));
    try {
        rebuilt.exportFromSaved(record);
    } catch (const VarnError& e) {
        QFAIL(qPrintable(e.message()));
    }
    // Each part continues after its last saved byte, in the same part file.
    QCOMPARE(rebuilt.bytesLoaded(), held);
    rebuilt.resume();
    QVERIFY2(waitForEnd(o), "rebuilt download did not end");
    checkWritten(o, QStringLiteral("slow/paced.bin"), name);
    QVERIFY2(!QFile::exists(partFile), "the part file became the file");
}

void TestNginxDownloads::httpsVerifiesTheCertificate_data() {
    QTest::addColumn<QByteArray>("caVariable"); // names the test's CA bundle; empty: none
    QTest::newRow("CA bundle in SSL_CERT_FILE") << QByteArray("SSL_CERT_FILE");
    QTest::newRow("CA bundle in CURL_CA_BUNDLE") << QByteArray("CURL_CA_BUNDLE");
    QTest::newRow("system trust store") << QByteArray();
}

// No trust store knows the test's CA: with its bundle named the file arrives exact; without, the
// download fails at once, since asking again would meet the same certificate.
void TestNginxDownloads::httpsVerifiesTheCertificate() {
    QFETCH(QByteArray, caVariable);
    const QString name = QStringLiteral("1MiB+3.bin");
    // Clears the variable on every way out, including a failed check. Left set, it would let the
    // system trust store row find the test's CA, and the failure expected there would not come.
    const auto forget = qScopeGuard([&] {
        if (!caVariable.isEmpty())
            qunsetenv(caVariable.constData());
    });
    if (!caVariable.isEmpty())
        qputenv(caVariable.constData(), m_certificates.caFile().toLocal8Bit());
    const Outcome o = fetch(m_tlsNginx->url('/' + name), 3);
    if (!caVariable.isEmpty()) {
        checkWritten(o, name, name);
        QVERIFY(QFile::remove(documentsPath(name)));
        return;
    }
    QCOMPARE(o.end, QStringLiteral("failed"));
    QVERIFY2(o.message.startsWith(QStringLiteral("the server's certificate could not be verified")),
             qPrintable(describe(o)));
    QVERIFY2(o.retries.isEmpty(), qPrintable(describe(o)));
    QVERIFY(!QFile::exists(documentsPath(name)));
}

QTEST_GUILESS_MAIN(TestNginxDownloads)
#include "test_nginx_downloads.moc"
