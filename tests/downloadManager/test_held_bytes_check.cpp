// The comparison of a saved download's bytes with another URL's, against the loopback server:
// for both layouts of a record (one part file; an older build's chunk file per entry), which
// answers pass, which are refused, and what is asked for.
#include "downloadManager/HeldBytesCheck.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varn;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::test::writeFile;

namespace {

// Three entries of a 200000-byte file; the middle one holds nothing yet.
constexpr quint64 kSize = 200000;
// Both ends are inclusive, so the entries hold 66666, 66667 and 66667 bytes and join without a
// gap: 200000 in sum.
const QList<std::pair<quint64, quint64>> kRanges{{0, 66665}, {66666, 133332}, {133333, 199999}};
// Counts from the start of the range with the same index: held are bytes 0 to 29999 and 133333 to
// 183332.
const QList<qint64> kHeld{30000, 0, 50000};

} // namespace

class TestHeldBytesCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersDecide_data();
    void answersDecide();
    void stretchesCoverTheFirstAndLastBytesHeld();
    void nothingHeldAsksNothing();

private:
    // `held` needs one count per entry of kRanges, none larger than its range, because record()
    // indexes both lists together.
    SavedDownloadRecord record(bool chunkFiles, const QList<qint64>& held = kHeld);
    // Runs a check of `rec` against `url`: the reason it was refused, or nothing when it passed.
    std::optional<QString> check(const SavedDownloadRecord& rec, const QString& url);

    TestHttpServer m_server;
    QTemporaryDir m_files;
    QByteArray m_body = TestHttpServer::makeBody(kSize, 11);
    int m_made = 0;
};

void TestHeldBytesCheck::initTestCase() {
    QVERIFY(m_server.isListening());
    QVERIFY(m_files.isValid());
}

// Cuts the held bytes out of m_body and lays them out on disk in one of the two layouts. The
// number in m_made keeps the file names of one record apart from those of the records made before
// it in the same folder.
SavedDownloadRecord TestHeldBytesCheck::record(bool chunkFiles, const QList<qint64>& held) {
    SavedDownloadRecord rec;
    rec.uri = QStringLiteral("http://127.0.0.1:9/old.bin");
    rec.maxChunks = quint32(kRanges.size());
    const QString part = m_files.filePath(QStringLiteral("part-%1").arg(++m_made));
    // Full size and zero-filled, so bytes that are not held read as zeros and differ from the body
    // if they are ever taken for held ones.
    QByteArray partBytes(qsizetype(kSize), '\0');
    for (qsizetype i = 0; i < kRanges.size(); ++i) {
        const auto [from, to] = kRanges[i];
        const QByteArray mine = m_body.mid(qsizetype(from), held[i]);
        ChunkEntry e{false, from, to, part, held[i]};
        if (chunkFiles) {
            e.bytes = m_files.filePath(QStringLiteral("chunk-%1-%2").arg(m_made).arg(i));
            // With -1 the record itself does not say how much is held; only the size of the chunk
            // file can tell it.
            e.bytesLength = -1;
            writeFile(e.bytes, mine);
        }
        // Replaces as many bytes as it puts in, so the offsets of the later ranges do not shift.
        partBytes.replace(qsizetype(from), mine.size(), mine);
        rec.entries.append(e);
    }
    if (!chunkFiles)
        writeFile(part, partBytes);
    return rec;
}

std::optional<QString> TestHeldBytesCheck::check(const SavedDownloadRecord& rec,
                                                 const QString& url) {
    HeldBytesCheck c(url, HeldBytesCheck::samplesOf(rec), rec.fileSize());
    QSignalSpy passed(&c, &HeldBytesCheck::passed);
    QSignalSpy refused(&c, &HeldBytesCheck::refused);
    c.start();
    // The answer may already be there when start() returns, and then no wait is needed. The wait
    // sits in a lambda because the macro leaves its function with a plain return on failure, which
    // this function's return type does not allow; after a timeout the count below is 0.
    if (passed.isEmpty() && refused.isEmpty())
        [&] { QTRY_VERIFY_WITH_TIMEOUT(passed.size() + refused.size() > 0, 20000); }();
    // Both signals together, or one of them twice, also count as an error. The text returned here
    // matches no expected refusal, so it fails the rows that should pass as well as those that
    // should be refused.
    if (passed.size() + refused.size() != 1)
        return QStringLiteral("ended %1 times").arg(passed.size() + refused.size());
    return refused.isEmpty() ? std::nullopt : std::optional(refused.first().first().toString());
}

// Eight answers for two layouts give 16 rows. `refusal` is a fragment that the reason must
// contain, not the whole text.
void TestHeldBytesCheck::answersDecide_data() {
    QTest::addColumn<bool>("chunkFiles");
    QTest::addColumn<TestResource>("resource");
    QTest::addColumn<QString>("refusal"); // empty: passes
    TestResource same;
    same.body = m_body;
    TestResource other = same;
    other.body = TestHttpServer::makeBody(kSize, 12);
    TestResource unheldDiffers = same; // differs only where nothing is held yet
    // Bytes 40000 to 40999 lie behind the 30000 held by the first entry and before the second
    // entry starts at 66666, so no held byte changes.
    unheldDiffers.body.replace(40000, 1000, QByteArray(1000, 'x'));
    TestResource noRanges = same;
    noRanges.ranges = false;
    TestResource otherNoRanges = other;
    otherNoRanges.ranges = false;
    TestResource gone;
    gone.status = 404;
    TestResource longer = same;
    longer.body += "more";
    TestResource lying = same;
    // The answer to a request for bytes 0-16383 then says 3-16386, which is the range the last row
    // expects in the reason.
    lying.rangeStartSkew = 3;
    for (const bool chunkFiles : {false, true}) {
        const char* layout = chunkFiles ? "chunk files" : "part file";
        QTest::addRow("%s: the same file", layout) << chunkFiles << same << QString();
        QTest::addRow("%s: another file", layout)
            << chunkFiles << other << QStringLiteral("the URL serves another file: its bytes");
        QTest::addRow("%s: other bytes only where none are held", layout)
            << chunkFiles << unheldDiffers << QString();
        QTest::addRow("%s: the same file, ranges ignored", layout)
            << chunkFiles << noRanges << QString();
        QTest::addRow("%s: another file, ranges ignored", layout)
            << chunkFiles << otherNoRanges << QStringLiteral("its bytes 0 to 16383 differ");
        QTest::addRow("%s: gone", layout)
            << chunkFiles << gone
            << QStringLiteral("could not be compared with the bytes already fetched (HTTP 404)");
        QTest::addRow("%s: another size", layout)
            << chunkFiles << longer
            << QStringLiteral("the URL serves another file (the file has "
                              "changed: its size is now 200004");
        QTest::addRow("%s: wrong ranges", layout)
            << chunkFiles << lying
            << QStringLiteral("already fetched (the server sent bytes 3-16386");
    }
}

void TestHeldBytesCheck::answersDecide() {
    QFETCH(bool, chunkFiles);
    QFETCH(TestResource, resource);
    QFETCH(QString, refusal);
    // The row's name becomes the path, so a row cannot be answered with the resource of another.
    const QString path = QStringLiteral("/d/%1.bin").arg(QTest::currentDataTag()).replace(' ', '_');
    m_server.setResource(path, resource);
    const std::optional<QString> result = check(record(chunkFiles), m_server.url(path));
    if (refusal.isEmpty()) {
        QVERIFY2(!result, qPrintable(result.value_or(QString())));
    } else {
        QVERIFY(result);
        QVERIFY2(result->contains(refusal), qPrintable(*result));
        QVERIFY2(result->endsWith(QStringLiteral("the saved download is kept as it was")),
                 qPrintable(*result));
    }
}

// At most four stretches of at most 16 KiB, each inside the bytes one entry holds, among them
// the first and the last bytes held; two more between them where there is room.
void TestHeldBytesCheck::stretchesCoverTheFirstAndLastBytesHeld() {
    // In the second case the first entry is full (66666 bytes), so its held bytes run on without a
    // gap into the 20000 of the middle one.
    const QList<std::pair<QList<qint64>, int>> cases{{kHeld, 2}, {{66666, 20000, 50000}, 4}};
    for (const auto& [held, count] : cases) {
        for (const bool chunkFiles : {false, true}) {
            const QList<HeldBytesCheck::Sample> samples =
                HeldBytesCheck::samplesOf(record(chunkFiles, held));
            QCOMPARE(samples.size(), count);
            for (const HeldBytesCheck::Sample& s : samples) {
                QVERIFY(s.held.size() > 0 && s.held.size() <= HeldBytesCheck::kSampleBytes);
                QCOMPARE(s.held, m_body.mid(qsizetype(s.offset), s.held.size()));
                // A stretch must fit into a single entry. One across 66665 and 66666 would be held
                // in full in the second case, yet with chunk files its bytes lie in two files.
                bool inside = false;
                for (qsizetype i = 0; i < kRanges.size(); ++i)
                    inside = inside || (s.offset >= kRanges[i].first &&
                                        s.offset + quint64(s.held.size()) <=
                                            kRanges[i].first + quint64(held[i]));
                QVERIFY2(inside, qPrintable(QString::number(s.offset)));
            }
            QCOMPARE(samples.first().offset, quint64(0));
            const HeldBytesCheck::Sample& last = samples.last();
            // For both cases the held bytes of the last entry end before 133333 + 50000 = 183333.
            QCOMPARE(last.offset + quint64(last.held.size()), kRanges[2].first + held[2]);
        }
    }
}

// Without held bytes there is nothing to compare: the check has to pass, and without a request.
// The server is shared by the tests, so its list of requests is emptied first.
void TestHeldBytesCheck::nothingHeldAsksNothing() {
    m_server.clearRequests();
    QVERIFY(HeldBytesCheck::samplesOf(record(false, {0, 0, 0})).isEmpty());
    QCOMPARE(check(record(true, {0, 0, 0}), m_server.url("/nothing.bin")), std::nullopt);
    QVERIFY(m_server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestHeldBytesCheck)
#include "test_held_bytes_check.moc"
