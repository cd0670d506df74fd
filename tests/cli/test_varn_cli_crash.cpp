// varn-cli stopped the hard way, by a second process, by tampering or by a lying server: whatever
// happens, the documents folder never holds a partial or doubled file under a final name, the
// bytes fetched so far survive the next start, and the finished file equals the served body byte
// for byte.
#include "CliFixture.h"
#include "downloadManager/SavedDownloadRecord.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/ProgressRecords.h"
#include "tables/VARNDBManager.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using varn::test::filesIn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::test::writeFile;

namespace {

// When a running varn-cli is stopped.
enum class Moment {
    MsAfterStart,  // `value` ms after the process started
    MsAfterFull,   // `value` ms after a progress line says 100 % (assembly and its sync)
    AtFinalName,   // as soon as the final name exists (its records may not be written yet)
    PercentThenMs, // 1.5 s after a progress line says at least `value` %
};

// Which run is stopped: a new download, or the resume of one saved earlier.
enum class Stage { Get, Resume };

constexpr int kStopWaitMs = 1500; // PercentThenMs: a manifest is written at least once meanwhile
constexpr qint64 kPromptMs = 10000;

const QByteArray kGarbage(5000, 'G');

} // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Stage)

class TestVarnCliCrash : public CliFixture {
    Q_OBJECT
public:
    TestVarnCliCrash() : CliFixture(QStringLiteral("crash-test-key-1")) {}

private slots:
    void initTestCase();
    void init();
    void killedTransferKeepsItsBytesForTheNextStart();
    void stopAtAnyMomentLeavesNoPartialFile_data();
    void stopAtAnyMomentLeavesNoPartialFile();
    void bytesAppendedToThePartFileAreIgnored();
    void olderRecordsChunkFilesAreTakenOver();
    void twoResumesOfOneDownloadFinishItOnce_data();
    void twoResumesOfOneDownloadFinishItOnce();
    void enormousClaimedSizeFailsAtOnce_data();
    void enormousClaimedSizeFailsAtOnce();
    void manyStartsAtOnceAllSucceed();
    void onlyPartFilesOurNotesNameAreSwept();
    void twoHomesSharingTheChunkFolderRecoverOnlyTheirOwn();
    void untrustedManifestIsReportedAndTouchesNothing_data();
    void untrustedManifestIsReportedAndTouchesNothing();
    void recordNamingAFileOutsideTheDownloadIsRefused_data();
    void recordNamingAFileOutsideTheDownloadIsRefused();
    void manifestKeepsNoPassword_data();
    void manifestKeepsNoPassword();

private:
    // Starts varn-cli with `args` and sends `signal` at `moment`, unless it ends first.
    CliRun runAndStop(const QStringList& args, Moment moment, int value, int signal,
                      const QString& finalPath) const {
        return runAndStop(args, moment, value, signal, finalPath, environment());
    }
    CliRun runAndStop(const QStringList& args, Moment moment, int value, int signal,
                      const QString& finalPath, const QProcessEnvironment& env) const;
    // A get of `url` (served throttled) killed once some of it has arrived: its manifest, the
    // only thing that knows its bytes, is what that process left.
    void killGet(const QString& url, const QProcessEnvironment& env);
    void killGet(const QString& url) { killGet(url, environment()); }
    // The one crash manifest in the chunk folder.
    QString manifest() const;
    QString userFile() const { return docs() + "/notes.txt"; }
    // A saved download of `body` at `path`: a get interrupted after some progress.
    void saveInterruptedGet(const QString& path, const QByteArray& body);
    QStringList partFiles() const {
        return QDir(docs()).entryList({".varn-*.part"}, QDir::Files | QDir::Hidden);
    }
    std::optional<varn::SavedDownloadRecord> lastSaved() const;

    // 4 parts of 1.5 MB: 6 s throttled at 250 kB/s per part.
    const QByteArray m_body = TestHttpServer::makeBody(6000000, 41);
    // Big enough that its assembly (a sync of the whole file) takes a moment to kill in.
    const QByteArray m_big = TestHttpServer::makeBody(32 * 1024 * 1024 + 3, 42);
};

void TestVarnCliCrash::initTestCase() {
    initCase();
}

void TestVarnCliCrash::init() {
    initTest();
}

CliRun TestVarnCliCrash::runAndStop(const QStringList& args, Moment moment, int value, int signal,
                                    const QString& finalPath,
                                    const QProcessEnvironment& env) const {
    qint64 triggeredAt = -1;
    const StopWhen due = [&](const QByteArray& err, qint64 elapsed) {
        switch (moment) {
        case Moment::MsAfterStart:
            return elapsed >= value;
        case Moment::MsAfterFull:
            if (triggeredAt < 0 && highestPercent(err) >= 100)
                triggeredAt = elapsed;
            return triggeredAt >= 0 && elapsed - triggeredAt >= value;
        case Moment::AtFinalName:
            return QFile::exists(finalPath);
        case Moment::PercentThenMs:
            if (triggeredAt < 0 && highestPercent(err) >= value)
                triggeredAt = elapsed;
            return triggeredAt >= 0 && elapsed - triggeredAt >= kStopWaitMs;
        }
        return false;
    };
    return runAndSignal(args, env, due, signal);
}

void TestVarnCliCrash::saveInterruptedGet(const QString& path, const QByteArray& body) {
    serve(path, body, 250000);
    const CliRun saved = runAndStop({"get", m_server.url(path), "--parts", "4"},
                                    Moment::PercentThenMs, 1, SIGINT, {});
    QVERIFY2(saved.exitCode == 3 && errorLines(saved).last().contains("the download was saved"),
             qPrintable(describe(saved)));
    QCOMPARE(finalNames(), QStringList());
}

std::optional<varn::SavedDownloadRecord> TestVarnCliCrash::lastSaved() const {
    openDatabase();
    const auto record = varn::VARNDBManager::lastProgressRecord();
    std::optional<varn::SavedDownloadRecord> saved;
    if (record)
        saved = varn::savedDownloadOf(*record);
    closeDatabase();
    return saved;
}

// A kill leaves only the crash manifest; the next start of any command turns it into a saved
// download instead of sweeping the part file, and the resume fetches only what was missing.
void TestVarnCliCrash::killedTransferKeepsItsBytesForTheNextStart() {
    constexpr int kPercent = 30;
    serve("/killed.bin", m_body, 250000);
    const CliRun killed = runAndStop({"get", m_server.url("/killed.bin"), "--parts", "4"},
                                     Moment::PercentThenMs, kPercent, SIGKILL, {});
    QVERIFY2(killed.exitCode == -1, qPrintable(describe(killed)));
    QCOMPARE(finalNames(), QStringList());
    const QStringList parts = partFiles();
    QCOMPARE(parts.size(), 1);
    const QString partPath = docs() + '/' + parts.first();
    const QByteArray held = readFile(partPath);
    // As if the kill was long ago: only its record can keep the part file from the sweep.
    {
        QFile part(partPath);
        QVERIFY(part.open(QIODevice::ReadWrite));
        QVERIFY(part.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }

    const CliRun history = cli({"history"});
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(readFile(partPath), held);
    const auto saved = lastSaved();
    QVERIFY(saved.has_value());
    QCOMPARE(saved->entries.first().bytes, partPath);

    serve("/killed.bin", m_body);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QCOMPARE(finalNames(), QStringList{"killed.bin"});
    QVERIFY(readFile(docs() + "/killed.bin") == m_body);
    QCOMPARE(partFiles(), QStringList());

    const quint64 size = static_cast<quint64>(m_body.size());
    const Asked asked = askedRanges(m_server.requests("/killed.bin"), size);
    int fresh = 0;
    for (const quint64 start : asked.starts)
        fresh += start % (size / 4) == 0 ? 1 : 0;
    QVERIFY2(fresh <= 1, qPrintable(QStringLiteral("%1 parts started over").arg(fresh)));
    // At least kPercent % was held when a manifest was last written before the kill.
    QVERIFY2(asked.bytes <= size * (100 - kPercent) / 100,
             qPrintable(QStringLiteral("fetched %1 of %2 bytes again").arg(asked.bytes).arg(size)));
}

void TestVarnCliCrash::stopAtAnyMomentLeavesNoPartialFile_data() {
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("signal");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("bytesPerSecond");

    // A throttled download interrupted early: before or just after its chunks are planned.
    for (const int ms : {150, 400, 800})
        QTest::addRow("SIGINT %d ms into a throttled get", ms)
            << Stage::Get << SIGINT << Moment::MsAfterStart << ms << qint64(250000);
    // A fast download killed blindly, then around its assembly and rename.
    for (const int ms : {60, 110})
        QTest::addRow("SIGKILL %d ms into a fast get", ms)
            << Stage::Get << SIGKILL << Moment::MsAfterStart << ms << qint64(0);
    for (const int ms : {0, 20})
        QTest::addRow("SIGKILL %d ms after a get's 100 %%", ms)
            << Stage::Get << SIGKILL << Moment::MsAfterFull << ms << qint64(0);
    QTest::newRow("SIGKILL once a get's file has its name")
        << Stage::Get << SIGKILL << Moment::AtFinalName << 0 << qint64(0);
    QTest::newRow("SIGINT at a get's 100 %")
        << Stage::Get << SIGINT << Moment::MsAfterFull << 0 << qint64(0);
    QTest::newRow("SIGKILL at a resume's 100 %")
        << Stage::Resume << SIGKILL << Moment::MsAfterFull << 0 << qint64(0);
    QTest::newRow("SIGKILL once a resume's file has its name")
        << Stage::Resume << SIGKILL << Moment::AtFinalName << 0 << qint64(0);
}

// Stopped at any moment, the final name holds the whole file or nothing; then a resume (when a
// download was saved) finishes it exactly, under its own name and no other.
void TestVarnCliCrash::stopAtAnyMomentLeavesNoPartialFile() {
    QFETCH(Stage, stage);
    QFETCH(int, signal);
    QFETCH(Moment, moment);
    QFETCH(int, value);
    QFETCH(qint64, bytesPerSecond);
    const QString path = QStringLiteral("/end.bin");
    const QString finalPath = docs() + "/end.bin";
    const QByteArray& body = bytesPerSecond > 0 ? m_body : m_big;
    QStringList args{"get", m_server.url(path), "--parts", "4"};
    if (stage == Stage::Resume) {
        saveInterruptedGet(path, body);
        if (QTest::currentTestFailed())
            return;
        args = QStringList{"resume"};
    }
    serve(path, body, bytesPerSecond);
    const CliRun stopped = runAndStop(args, moment, value, signal, finalPath);
    QVERIFY2(stopped.finished, qPrintable(describe(stopped)));
    const QStringList afterStop = finalNames();
    QVERIFY2(afterStop.isEmpty() || afterStop == QStringList{"end.bin"},
             qPrintable(afterStop.join(", ")));
    if (!afterStop.isEmpty())
        QVERIFY2(readFile(finalPath) == body, "a partial file under the final name");

    serve(path, body);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.finished, qPrintable(describe(resumed)));
    if (resumed.exitCode != 0) {
        QVERIFY2(resumed.exitCode == 1 &&
                     errorLines(resumed).last().contains("there is no saved download"),
                 qPrintable(describe(resumed)));
    }
    const QStringList atEnd = finalNames();
    if (atEnd.isEmpty()) {
        // Only a download stopped before its chunks were planned leaves nothing at all.
        QVERIFY(stage == Stage::Get && moment == Moment::MsAfterStart);
        return;
    }
    QCOMPARE(atEnd, QStringList{"end.bin"});
    QVERIFY2(readFile(finalPath) == body, "the finished file differs from the served body");
    // A file already in place is not fetched (nor rewritten) again.
    if (!afterStop.isEmpty())
        QCOMPARE(askedRanges(m_server.requests(path), body.size()).bytes, quint64(0));
}

// The part file named by a saved record grew behind VARN's back: only the bytes the record
// counts are trusted and the file is cut to its size.
void TestVarnCliCrash::bytesAppendedToThePartFileAreIgnored() {
    saveInterruptedGet("/grown.bin", m_body);
    const auto saved = lastSaved();
    QVERIFY(saved.has_value());
    const QString partPath = saved->entries.first().bytes;
    {
        QFile part(partPath);
        QVERIFY(part.open(QIODevice::Append));
        QCOMPARE(part.write(kGarbage), qint64(kGarbage.size()));
    }
    serve("/grown.bin", m_body);
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QCOMPARE(finalNames(), QStringList{"grown.bin"});
    QVERIFY(readFile(docs() + "/grown.bin") == m_body);
    QVERIFY(!QFile::exists(partPath));
}

// A record as older builds stored it: a file of its own per chunk holding the range's first
// bytes (a complete one with extra bytes past its range, a partial one, an empty one).
void TestVarnCliCrash::olderRecordsChunkFilesAreTakenOver() {
    const QString old = m_state->filePath("CHUNK") + "/p-older";
    QVERIFY(QDir().mkpath(old));
    constexpr quint64 third = 2000000;
    constexpr qsizetype partialHeld = 700000;
    const QStringList files{old + "/chunk-a", old + "/chunk-b", old + "/chunk-c"};
    QVERIFY(writeFile(files.at(0), m_body.left(third) + kGarbage));
    QVERIFY(writeFile(files.at(1), m_body.mid(third, partialHeld)));
    QVERIFY(writeFile(files.at(2), {}));
    varn::SavedDownloadRecord record{m_server.url("/older.bin"), 3, {}, {}};
    for (quint64 i = 0; i < 3; ++i)
        record.entries.append(varn::ChunkEntry{i == 0, i * third, (i + 1) * third - 1,
                                               files.at(static_cast<qsizetype>(i)), -1});
    openDatabase();
    varn::VARNDBManager::instance().addProgress(varn::makeProgressRecord(0, record));
    closeDatabase();

    serve("/older.bin", m_body);
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QCOMPARE(finalNames(), QStringList{"older.bin"});
    QVERIFY(readFile(docs() + "/older.bin") == m_body);
    for (const QString& file : files)
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    // The complete chunk was not fetched again; the partial one went on after its bytes.
    Asked asked = askedRanges(m_server.requests("/older.bin"), m_body.size());
    std::sort(asked.starts.begin(), asked.starts.end());
    QCOMPARE(asked.starts, (QList<quint64>{third + partialHeld, 2 * third}));
}

void TestVarnCliCrash::twoResumesOfOneDownloadFinishItOnce_data() {
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::newRow("the rest comes slowly") << qint64(250000);
    QTest::newRow("the rest comes at once") << qint64(0);
}

// Only one process may hold a saved download; the other says so (or finds it done) and leaves it
// alone.
void TestVarnCliCrash::twoResumesOfOneDownloadFinishItOnce() {
    QFETCH(qint64, bytesPerSecond);
    saveInterruptedGet("/shared.bin", m_body);
    serve("/shared.bin", m_body, bytesPerSecond);
    QProcess a;
    QProcess b;
    QElapsedTimer clock;
    clock.start();
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(environment());
        p->start(QStringLiteral(VARN_CLI), {"resume"});
    }
    const CliRun first = collect(a, clock.elapsed());
    const CliRun second = collect(b, clock.elapsed());
    QVERIFY2(first.finished && second.finished, "a resume hangs");
    const QString both = describe(first) + " | " + describe(second);
    QVERIFY2((first.exitCode == 0) != (second.exitCode == 0), qPrintable(both));
    const CliRun& loser = first.exitCode == 0 ? second : first;
    QVERIFY2(errorLines(loser).size() == 1, qPrintable(both));
    const QString why = errorLines(loser).first();
    QVERIFY2((loser.exitCode == 4 && why.contains("in use by another process")) ||
                 (loser.exitCode == 1 && why.contains("no saved download")),
             qPrintable(both));

    QCOMPARE(finalNames(), QStringList{"shared.bin"});
    QVERIFY(readFile(docs() + "/shared.bin") == m_body);
    const CliRun history = cli({"history"});
    QCOMPARE(history.outLines.size(), 1);
    QCOMPARE(cli({"resume"}).exitCode, 1);
}

void TestVarnCliCrash::enormousClaimedSizeFailsAtOnce_data() {
    QTest::addColumn<QByteArray>("claimed");
    QTest::newRow("10 TB") << QByteArray("10000000000000");
    QTest::newRow("2^62 bytes") << QByteArray("4611686018427387904");
}

// A size that cannot fit is refused before anything is planned or written: no part file, no
// room reserved, and no memory sized by the claim.
void TestVarnCliCrash::enormousClaimedSizeFailsAtOnce() {
    QFETCH(QByteArray, claimed);
    TestResource liar;
    liar.body = TestHttpServer::makeBody(64 * 1024, 5);
    liar.claimedTotal = claimed;
    m_server.setResource("/huge.bin", liar);
    const CliRun run = cli({"get", m_server.url("/huge.bin"), "--parts", "8"});
    QVERIFY2(run.exitCode == 7, qPrintable(describe(run))); // the disk is full
    QVERIFY2(run.elapsedMs < kPromptMs, qPrintable(describe(run)));
    const QStringList errors = errorLines(run);
    QVERIFY2(errors.size() == 1, qPrintable(describe(run)));
    static const QRegularExpression freeBytes(QStringLiteral("\\b\\d+ bytes free\\b"));
    QVERIFY2(errors.first().contains(QString::fromLatin1(claimed)) &&
                 errors.first().contains(freeBytes),
             qPrintable(describe(run)));
    QCOMPARE(filesIn(docs()), QStringList());
    QCOMPARE(cli({"resume"}).exitCode, 1);
}

// Every start makes and locks a chunk folder of its own while the others sweep the folders of
// processes that are gone: one that was just made must not be taken for a dead one's. The window
// is short, so many starts are run in waves.
void TestVarnCliCrash::manyStartsAtOnceAllSucceed() {
    constexpr int kWaves = 40;
    constexpr int kAtOnce = 6;
    QCOMPARE(cli({"history"}).exitCode, 0); // the database exists before the waves
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < kAtOnce; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(environment());
            starts.back()->start(QStringLiteral(VARN_CLI), {"history"});
        }
        for (const auto& process : starts) {
            const CliRun run = collect(*process, 0);
            QVERIFY2(run.exitCode == 0 && errorLines(run).isEmpty(),
                     qPrintable(QStringLiteral("wave %1: %2").arg(wave).arg(describe(run))));
        }
    }
}

void TestVarnCliCrash::killGet(const QString& url, const QProcessEnvironment& env) {
    const CliRun killed =
        runAndStop({"get", url, "--parts", "4"}, Moment::PercentThenMs, 5, SIGKILL, {}, env);
    QVERIFY2(killed.exitCode == -1, qPrintable(describe(killed)));
}

QString TestVarnCliCrash::manifest() const {
    QDirIterator it(m_state->filePath("CHUNK"), {QStringLiteral("download-*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The sweep deletes part files that a process of ours made, as its notes say, and nothing that
// merely has the pattern of their names: a served file, a user's own.
void TestVarnCliCrash::onlyPartFilesOurNotesNameAreSwept() {
    TestResource served;
    served.body = "served under a part file's name\n";
    m_server.setResource("/.varn-evil1.part", served);
    const CliRun got = cli({"get", m_server.url("/.varn-evil1.part")});
    QVERIFY2(got.exitCode == 0, qPrintable(describe(got)));
    const QString servedPath = got.outLines.last();
    const QStringList users{docs() + "/.varn-abc123.part", docs() + "/.varn-x.part"};
    for (const QString& file : users)
        QVERIFY(writeFile(file, "a file of the user's\n"));
    // A process killed before its manifest named its part file: only its note names it.
    serve("/noted.bin", m_body, 250000);
    killGet(m_server.url("/noted.bin"));
    QVERIFY(QFile::remove(manifest()));
    const QStringList left = partFiles();
    QVERIFY2(left.size() == users.size() + 1 + (servedPath.contains("/.varn-") ? 1 : 0),
             qPrintable(left.join(", ")));
    // As if all of it was long ago.
    for (const QString& name : QDir(docs()).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(docs() + '/' + name);
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }

    const CliRun history = cli({"history"});
    QVERIFY2(history.exitCode == 0 && errorLines(history).isEmpty(), qPrintable(describe(history)));
    QCOMPARE(readFile(servedPath), served.body);
    for (const QString& file : users)
        QCOMPARE(readFile(file), QByteArray("a file of the user's\n"));
    QCOMPARE(partFiles().size(), left.size() - 1);
    QCOMPARE(varn::test::filesIn(m_state->filePath("CHUNK")), QStringList());
}

// Two homes (two databases) share one chunk folder: a download killed in one is recovered by that
// one only, and resumes from its bytes.
void TestVarnCliCrash::twoHomesSharingTheChunkFolderRecoverOnlyTheirOwn() {
    QTemporaryDir otherState;
    QProcessEnvironment other =
        cliEnvironment(otherState.path(), QStringLiteral("other-home-key-1"));
    other.insert(QStringLiteral("VARN_CHUNK_DIR"), m_state->filePath("CHUNK"));
    serve("/mine.bin", m_body, 250000);
    killGet(m_server.url("/mine.bin"));
    const QString part = docs() + '/' + partFiles().value(0);

    const CliRun otherHistory = runCli({"history"}, other);
    QVERIFY2(otherHistory.exitCode == 0, qPrintable(describe(otherHistory)));
    const CliRun otherResume = runCli({"resume"}, other);
    QVERIFY2(otherResume.exitCode == 1 &&
                 errorLines(otherResume).last().contains("no saved download"),
             qPrintable(describe(otherResume)));
    QVERIFY(QFile::exists(part));

    serve("/mine.bin", m_body);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QVERIFY(readFile(docs() + "/mine.bin") == m_body);
    const quint64 size = static_cast<quint64>(m_body.size());
    QVERIFY(askedRanges(m_server.requests("/mine.bin"), size).bytes < size);
}

void TestVarnCliCrash::untrustedManifestIsReportedAndTouchesNothing_data() {
    QTest::addColumn<int>("entry");       // the entry changed; -1: every one
    QTest::addColumn<QString>("field");   // "bytes", "bytesLength", "fromByte", "" (cut the file)
    QTest::addColumn<QString>("value");   // "USER": the user's file
    QTest::addColumn<QString>("because"); // in the notice
    QTest::newRow("an older build's chunk file that is the user's") << 1 << "bytes+-1"
                                                                    << "USER"
                                                                    << "counts -1 bytes";
    QTest::newRow("a second file, the user's") << 1 << "bytes"
                                               << "USER"
                                               << "more than one file";
    QTest::newRow("the user's file as the part file") << -1 << "bytes"
                                                      << "USER"
                                                      << "not a part file of ours";
    QTest::newRow("a count of -5") << 1 << "bytesLength"
                                   << "-5"
                                   << "counts -5 bytes";
    QTest::newRow("a count beyond its range") << 1 << "bytesLength"
                                              << "1600000"
                                              << "counts 1600000 bytes";
    QTest::newRow("ranges with a gap") << 1 << "fromByte"
                                       << "1500100"
                                       << "gaps";
    QTest::newRow("cut short") << 0 << ""
                               << ""
                               << "not complete JSON";
}

// A manifest that cannot be trusted is reported on stderr at the next start, once; it is kept
// aside, with the bytes it fetched, and no file outside the download is read or deleted.
void TestVarnCliCrash::untrustedManifestIsReportedAndTouchesNothing() {
    QFETCH(int, entry);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, because);
    const QByteArray mine = "a file of the user's\n";
    QVERIFY(writeFile(userFile(), mine));
    serve("/tampered.bin", m_body, 250000);
    killGet(m_server.url("/tampered.bin"));
    const QString path = manifest();
    const QString part = docs() + '/' + partFiles().value(0);
    const QByteArray held = readFile(part);
    QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
    QJsonArray entries = root.value("entries").toArray();
    const QString text = value == "USER" ? userFile() : value;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (field.isEmpty() || (entry >= 0 && i != entry))
            continue;
        QJsonArray e = entries.at(i).toArray();
        const QStringList names{"downloadStatus", "fromByte", "toByte", "bytes", "bytesLength"};
        e.replace(names.indexOf(field.section('+', 0, 0)), text);
        if (field.contains('+'))
            e.replace(4, field.section('+', 1));
        entries.replace(i, e);
    }
    root.insert("entries", entries);
    QByteArray json = QJsonDocument(root).toJson();
    QVERIFY(writeFile(path, field.isEmpty() ? json.left(json.size() / 2) : json));

    const CliRun first = cli({"history"});
    QVERIFY2(first.exitCode == 0 && errorLines(first).size() == 1, qPrintable(describe(first)));
    const QString notice = errorLines(first).first();
    QVERIFY2(notice.contains("cannot be recovered") && notice.contains(path) &&
                 notice.contains(because) && notice.contains(part),
             qPrintable(notice));
    const CliRun second = cli({"history"});
    QVERIFY2(second.exitCode == 0 && errorLines(second).isEmpty(), qPrintable(describe(second)));
    const CliRun resume = cli({"resume"});
    QVERIFY2(resume.exitCode == 1 && errorLines(resume).last().contains("no saved download"),
             qPrintable(describe(resume)));
    QCOMPARE(readFile(userFile()), mine);
    QVERIFY(readFile(part) == held);
    QCOMPARE(finalNames(), QStringList{"notes.txt"});
}

void TestVarnCliCrash::recordNamingAFileOutsideTheDownloadIsRefused_data() {
    QTest::addColumn<qint64>("held"); // -1: as an older build's chunk file
    QTest::newRow("as an older build's chunk file") << qint64(-1);
    QTest::newRow("as the part file") << qint64(100);
}

// A saved record is checked before its files are touched: resuming one that names a user's file
// fails with a message, and the file is neither read into the download nor deleted.
void TestVarnCliCrash::recordNamingAFileOutsideTheDownloadIsRefused() {
    QFETCH(qint64, held);
    const QByteArray mine(3000, 'u');
    QVERIFY(writeFile(userFile(), mine));
    constexpr quint64 half = 3000000;
    varn::SavedDownloadRecord record{m_server.url("/outside.bin"), 2, {}, {}};
    const QString second =
        held < 0 ? m_state->filePath("CHUNK") + "/p-older/chunk-b" : docs() + "/.varn-abcdef.part";
    record.entries.append(varn::ChunkEntry{false, 0, half - 1, userFile(), held});
    record.entries.append(varn::ChunkEntry{false, half, 2 * half - 1, second, held < 0 ? -1 : 0});
    openDatabase();
    varn::VARNDBManager::instance().addProgress(varn::makeProgressRecord(0, record));
    closeDatabase();
    serve("/outside.bin", m_body);

    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 10, qPrintable(describe(resumed))); // a damaged record
    const QString why = errorLines(resumed).last();
    QVERIFY2(why.contains(userFile()) && why.contains("not a file of the download"),
             qPrintable(why));
    QCOMPARE(readFile(userFile()), mine);
    QCOMPARE(finalNames(), QStringList{"notes.txt"});
}

void TestVarnCliCrash::manifestKeepsNoPassword_data() {
    QTest::addColumn<bool>("fromRecord");
    QTest::newRow("a new download") << false;
    QTest::newRow("the resume of a saved one") << true;
}

// The user name and password of a URL stay in the encrypted database. A download recovered from
// a manifest gets them back from the record it was resumed from; one that had none asks for the
// URL again when the server wants them.
void TestVarnCliCrash::manifestKeepsNoPassword() {
    QFETCH(bool, fromRecord);
    TestResource guarded;
    guarded.body = m_body;
    guarded.bytesPerSecond = 250000;
    guarded.authorization = "Basic " + QByteArray("alice:s3cretpw").toBase64();
    m_server.setResource("/guarded.bin", guarded);
    const QString url = m_server.url("/guarded.bin").replace("http://", "http://alice:s3cretpw@");
    if (fromRecord) {
        const CliRun saved =
            runAndStop({"get", url, "--parts", "4"}, Moment::PercentThenMs, 1, SIGINT, {});
        QVERIFY2(saved.exitCode == 3, qPrintable(describe(saved)));
    }
    const CliRun killed =
        runAndStop(fromRecord ? QStringList{"resume"} : QStringList{"get", url, "--parts", "4"},
                   Moment::PercentThenMs, 5, SIGKILL, {});
    QVERIFY2(killed.exitCode == -1, qPrintable(describe(killed)));
    const QByteArray written = readFile(manifest());
    QVERIFY2(written.contains("/guarded.bin") && !written.contains("s3cret"), written.constData());

    guarded.bytesPerSecond = 0;
    m_server.setResource("/guarded.bin", guarded);
    const CliRun resumed = cli({"resume"});
    if (!fromRecord) {
        QVERIFY2(resumed.exitCode == 5, qPrintable(describe(resumed))); // refused: HTTP 401
        QVERIFY2(errorLines(resumed).last().contains("HTTP 401") &&
                     errorLines(resumed).last().contains("resume --url URL"),
                 qPrintable(describe(resumed)));
        const CliRun again = cli({"resume", "--url", url});
        QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
    } else {
        QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    }
    QVERIFY(readFile(docs() + "/guarded.bin") == m_body);
}

QTEST_GUILESS_MAIN(TestVarnCliCrash)
#include "test_varn_cli_crash.moc"
