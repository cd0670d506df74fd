// The download session: how each kind of ending turns into records, and what a resumed download
// does to the record it came from.
#include "downloadManager/CrashManifest.h"
#include "downloadManager/PartFile.h"
#include "session/DownloadSession.h"
#include "session/SavedDownloads.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestStore.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

using namespace varn;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using Ending = SessionOutcome::Ending;

Q_DECLARE_METATYPE(SessionOutcome::Ending)

class TestDownloadSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void endingsDecideWhatIsKept_data();
    void endingsDecideWhatIsKept();
    void resumedRecordIsReplacedThenDeleted();
    void unsavableResumeLeavesTheRecordAndItsBytes();
    void stopsThatSaveNothingLeaveNothing_data();
    void stopsThatSaveNothingLeaveNothing();
    void aRecordInUseIsRefusedBeforeAnyRequest();
    void finishedDownloadStaysRecoverableWhileItsListenersWrite();
    void recoveryOffersOnlyAFinishNotFullyRecorded_data();
    void recoveryOffersOnlyAFinishNotFullyRecorded();
    void finishKilledBeforeItsRecordsWentIsListedOnce_data();
    void finishKilledBeforeItsRecordsWentIsListedOnce();

private:
    SessionOutcome run(DownloadSession& s, int timeoutMs = 20000);
    void startNew(DownloadSession& s, const QString& path, quint32 parts = 4) {
        s.startNew(m_server.url(path), parts);
    }
    void waitForBytes(DownloadSession& s, qint64 bytes);
    // A new download of `path` that is saved for later once some of it has arrived.
    void saveHalfway(const QString& path);
    void verifyFinishedOnce(const QString& path);
    void keepRecordOf(const QString& manifest);
    void serveBody(const QString& path) {
        TestResource whole;
        whole.body = m_body;
        m_server.setResource(path, whole);
    }
    const db::TableListModel* progress() const { return vo::orvaneVo::instance().dbprogressdata(); }
    const db::TableListModel* history() const { return vo::orvaneVo::instance().dbdata(); }
    QStringList partFiles() const {
        return QDir(m_store->filePath("docs"))
            .entryList({QStringLiteral(".varn-*")}, QDir::Files | QDir::Hidden);
    }

    TestHttpServer m_server;
    std::unique_ptr<varn::test::TestStore> m_store;
    QByteArray m_body = TestHttpServer::makeBody(400000, 9);
};

void TestDownloadSession::initTestCase() {
    QVERIFY(m_server.isListening());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    qputenv("VARN_LOW_SPEED_TIME", "2");
}

void TestDownloadSession::init() {
    m_store = std::make_unique<varn::test::TestStore>();
    m_server.clearRequests();
}

void TestDownloadSession::cleanup() {
    m_store.reset();
}

SessionOutcome TestDownloadSession::run(DownloadSession& s, int timeoutMs) {
    QSignalSpy& finished = *s.findChild<QSignalSpy*>();
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        SessionOutcome timedOut;
        timedOut.message = QStringLiteral("timed out");
        return timedOut;
    }
    return finished.isEmpty() ? SessionOutcome{} : finished.first().first().value<SessionOutcome>();
}

void TestDownloadSession::waitForBytes(DownloadSession& s, qint64 bytes) {
    qint64 loaded = 0;
    const auto c = connect(&s, &DownloadSession::progressed, this,
                           [&](qint64 l, qint64, double, qint64) { loaded = l; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded >= bytes, 20000);
    disconnect(c);
}

// Every session of these tests reports its ending to a spy that lives as its child.
void watch(DownloadSession& s) {
    auto* spy = new QSignalSpy(&s, &DownloadSession::finished);
    spy->setParent(&s);
}

void TestDownloadSession::saveHalfway(const QString& path) {
    DownloadSession first;
    watch(first);
    startNew(first, path);
    waitForBytes(first, 50000);
    QVERIFY(first.saveForLater());
    QCOMPARE(run(first).ending, Ending::Saved);
}

// The kind of a failure, not how many bytes arrived, decides between keeping and giving up.
void TestDownloadSession::endingsDecideWhatIsKept_data() {
    QTest::addColumn<TestResource>("resource");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("progressRows");
    QTest::addColumn<int>("historyRows");
    TestResource plain;
    plain.body = m_body;
    QTest::newRow("done") << plain << Ending::Done << 0 << 1;
    TestResource lying = plain;
    lying.rangeStartSkew = 7; // every part is answered with the wrong bytes
    QTest::newRow("refused by its answers") << lying << Ending::Failed << 0 << 0;
    TestResource dropping = plain;
    dropping.dropAfter = 1000;
    QTest::newRow("retries used up") << dropping << Ending::Saved << 1 << 0;
    TestResource gone;
    gone.status = 404;
    QTest::newRow("404") << gone << Ending::Gone << 0 << 0;
    TestResource busy;
    busy.status = 503;
    QTest::newRow("probe retries used up") << busy << Ending::Gone << 0 << 0;
}

void TestDownloadSession::endingsDecideWhatIsKept() {
    QFETCH(TestResource, resource);
    QFETCH(Ending, ending);
    QFETCH(int, progressRows);
    QFETCH(int, historyRows);
    m_server.setResource("/e/file.bin", resource);
    DownloadSession s;
    watch(s);
    s.setRetryLimit(1);
    startNew(s, "/e/file.bin");
    const SessionOutcome o = run(s, 30000);
    QVERIFY2(o.ending == ending, qPrintable(o.message));
    QCOMPARE(progress()->count(), progressRows);
    QCOMPARE(history()->count(), historyRows);
    if (ending == Ending::Done) {
        QCOMPARE(readFile(o.filePath), m_body);
        QCOMPARE(history()->at(0).value(keys::DOWNLOADED_FILE).toString(), QString("file.bin"));
    }
    if (progressRows == 1) {
        const SavedDownloadRecord saved = savedDownloadOf(progress()->at(0));
        QVERIFY(QFile::exists(saved.entries.first().bytes));
        QVERIFY(db::Record::sameValue(progress()->at(0).value(keys::QUEUE_ID), 0));
    }
    // Nothing but what a record names stays behind, once the session let go of its download.
    QTRY_COMPARE(partFiles().size(), progressRows);
}

void TestDownloadSession::resumedRecordIsReplacedThenDeleted() {
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 100000;
    m_server.setResource("/r/slow.bin", slow);
    saveHalfway("/r/slow.bin");
    QCOMPARE(progress()->count(), 1);
    const db::Record stored = progress()->at(0);
    {
        DownloadSession again;
        watch(again);
        again.startResumed(stored);
        waitForBytes(again, 150000);
        QVERIFY(again.saveForLater());
        QCOMPARE(run(again).ending, Ending::Saved);
    }
    QCOMPARE(progress()->count(), 1); // replaced, same id
    QVERIFY(db::Record::sameValue(progress()->at(0).value(keys::ID), stored.value(keys::ID)));
    slow.bytesPerSecond = 0;
    m_server.setResource("/r/slow.bin", slow);
    DownloadSession last;
    watch(last);
    last.startResumed(progress()->at(0));
    const SessionOutcome o = run(last);
    QVERIFY2(o.ending == Ending::Done, qPrintable(o.message));
    QCOMPARE(readFile(o.filePath), m_body);
    QCOMPARE(progress()->count(), 0);
    QCOMPARE(history()->count(), 1);
    QVERIFY(partFiles().isEmpty());
}

// A resumed download that may not be saved (a .rar URL) must leave the record it came from and
// the bytes that record names exactly usable.
void TestDownloadSession::unsavableResumeLeavesTheRecordAndItsBytes() {
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 100000;
    m_server.setResource("/u/data.bin", slow);
    m_server.setResource("/u/data.rar", slow);
    saveHalfway("/u/data.bin");
    const db::Record stored = progress()->at(0);
    const QString part = savedDownloadOf(stored).entries.first().bytes;
    {
        DownloadSession rar;
        watch(rar);
        rar.startResumed(stored, m_server.url("/u/data.rar"));
        waitForBytes(rar, 100000);
        rar.saveForLater();
        const SessionOutcome o = run(rar);
        QCOMPARE(o.ending, Ending::NotSaved);
        QCOMPARE(o.notSaved, SessionOutcome::NotSavedBecause::NotResumable);
    }
    QCOMPARE(progress()->count(), 1);
    QVERIFY(QFile::exists(part));
    QVERIFY(!PartFile::isLocked(part)); // the session let go of it
    slow.bytesPerSecond = 0;
    m_server.setResource("/u/data.bin", slow);
    DownloadSession finish;
    watch(finish);
    finish.startResumed(progress()->at(0));
    const SessionOutcome o = run(finish);
    QVERIFY2(o.ending == Ending::Done, qPrintable(o.message));
    QCOMPARE(readFile(o.filePath), m_body);
}

// Whatever the stage, a stop that stores no record leaves no part file; one that stores a record
// leaves exactly the file it names, and that record finishes. A file of unknown size from a
// server without ranges could only start over: it is not saved, and says so.
void TestDownloadSession::stopsThatSaveNothingLeaveNothing_data() {
    QTest::addColumn<TestResource>("resource");
    QTest::addColumn<qint64>("stopAfter"); // bytes; -1 at once, before the server answered
    QTest::addColumn<bool>("databaseFails");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("kept");
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 100000;
    TestResource stream = slow;
    stream.sendLength = false;
    TestResource wholeStream = stream;
    wholeStream.ranges = false;
    QTest::newRow("before the first answer") << slow << -1LL << false << Ending::NotSaved << 0;
    QTest::newRow("the record cannot be stored")
        << slow << 50000LL << true << Ending::NotSaved << 0;
    QTest::newRow("unknown size, no ranges")
        << wholeStream << 50000LL << false << Ending::NotSaved << 0;
    QTest::newRow("unknown size, ranges") << stream << 50000LL << false << Ending::Saved << 1;
}

void TestDownloadSession::stopsThatSaveNothingLeaveNothing() {
    QFETCH(TestResource, resource);
    QFETCH(qint64, stopAfter);
    QFETCH(bool, databaseFails);
    QFETCH(Ending, ending);
    QFETCH(int, kept);
    m_server.setResource("/n/data.bin", resource);
    {
        DownloadSession s;
        watch(s);
        if (databaseFails)
            s.setDatabaseOpener([] { return QStringLiteral("the database is gone"); });
        startNew(s, "/n/data.bin");
        if (stopAfter >= 0)
            waitForBytes(s, stopAfter);
        QVERIFY(s.saveForLater());
        const SessionOutcome o = run(s);
        QVERIFY2(o.ending == ending, qPrintable(o.message + o.saveError));
        if (!resource.sendLength && !resource.ranges) {
            QCOMPARE(o.notSaved, SessionOutcome::NotSavedBecause::CannotContinue);
            QVERIFY2(o.message.contains("deleted"), qPrintable(o.message));
        }
    }
    QCOMPARE(progress()->count(), kept);
    QTRY_COMPARE(partFiles().size(), kept);
    if (kept == 0)
        return;
    resource.bytesPerSecond = 0;
    m_server.setResource("/n/data.bin", resource);
    DownloadSession finish;
    watch(finish);
    finish.startResumed(progress()->at(0));
    const SessionOutcome o = run(finish);
    QVERIFY2(o.ending == Ending::Done, qPrintable(o.message));
    QCOMPARE(readFile(o.filePath), m_body);
    QVERIFY(partFiles().isEmpty());
}

// The claim comes first: a second resume of the same record does not wait for a probe, so it
// cannot find the record's file gone (finished by the first meanwhile) and start over.
void TestDownloadSession::aRecordInUseIsRefusedBeforeAnyRequest() {
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 100000;
    m_server.setResource("/c/shared.bin", slow);
    saveHalfway("/c/shared.bin");
    const db::Record stored = progress()->at(0);
    DownloadSession a;
    watch(a);
    QSignalSpy aStarted(&a, &DownloadSession::started);
    a.startResumed(stored);
    QVERIFY(aStarted.wait(10000));
    a.pause();
    // The server now answers no probe: only a claim made before the probe can tell b the truth.
    TestResource busy;
    busy.status = 503;
    m_server.setResource("/c/shared.bin", busy);
    DownloadSession b;
    watch(b);
    b.startResumed(stored);
    const SessionOutcome o = run(b);
    QCOMPARE(o.ending, Ending::Failed);
    QVERIFY(o.failure == FailureKind::InUse);
    QVERIFY2(o.message.contains("in use by another process"), qPrintable(o.message));
    a.saveForLater();
    QCOMPARE(run(a).ending, Ending::Saved);
    QCOMPARE(progress()->count(), 1);
}

// A queue marks its entry when the session reports it done; until then a kill must still find
// the crash manifest and the temporary name of the finished file, or the entry is fetched again.
void TestDownloadSession::finishedDownloadStaysRecoverableWhileItsListenersWrite() {
    serveBody("/k/listened.bin");
    const auto manifests = [this] {
        QStringList found;
        QDirIterator it(m_store->filePath("chunks"), {QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    DownloadSession s;
    watch(s);
    bool heard = false;
    connect(&s, &DownloadSession::finished, this, [&](const SessionOutcome& o) {
        heard = o.ending == Ending::Done;
        QCOMPARE(manifests().size(), 1);
        QCOMPARE(partFiles().size(), 1);
    });
    startNew(s, "/k/listened.bin");
    QVERIFY2(run(s).ending == Ending::Done, "not done");
    QVERIFY(heard);
    QVERIFY(manifests().isEmpty());
    QVERIFY(partFiles().isEmpty());
}

// Killed before or after the history row of a finish was written.
void addRowWrittenRows() {
    QTest::addColumn<bool>("rowWritten");
    QTest::newRow("killed before its history row") << false;
    QTest::newRow("killed after its history row") << true;
}

// The served file at `path` is in the documents folder once, whole, listed once, with no record
// left, and nothing of it was fetched but the probe.
void TestDownloadSession::verifyFinishedOnce(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const QString docs = m_store->filePath("docs");
    QCOMPARE(QDir(docs).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QCOMPARE(readFile(docs + '/' + name), m_body);
    QCOMPARE(history()->count(), 1);
    QCOMPARE(progress()->count(), 0);
    for (const auto& request : m_server.requests(path))
        QVERIFY2(request.header("Range").startsWith("bytes=0-1024"), request.header("Range"));
}

void TestDownloadSession::recoveryOffersOnlyAFinishNotFullyRecorded_data() {
    QTest::addColumn<bool>("rowWritten");
    QTest::addColumn<bool>("recordKept"); // it was resumed from a record that is still there
    QTest::newRow("killed before its history row") << false << false;
    QTest::newRow("killed after its history row") << true << false;
    QTest::newRow("killed before the record it came from went") << true << true;
}

// What a finish killed before its manifest went leaves, made from a real finish: the manifest
// and the temporary name are put back as a dead process would have left them.
void TestDownloadSession::recoveryOffersOnlyAFinishNotFullyRecorded() {
    QFETCH(bool, rowWritten);
    QFETCH(bool, recordKept);
    serveBody("/k/left.bin");
    const QString deadFolder = m_store->filePath("chunks/p-dead01");
    QVERIFY(QDir().mkpath(deadFolder));
    QString partName;
    DownloadSession s;
    watch(s);
    connect(&s, &DownloadSession::finished, this, [&] {
        QDirIterator it(m_store->filePath("chunks"), {QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        const QString manifest = it.next();
        QVERIFY(QFile::copy(manifest, deadFolder + "/download-dead01.json"));
        // What names the part file and the folder as this home's goes with it, as a kill would
        // leave them.
        const QDir live = QFileInfo(manifest).dir();
        for (const QString& name : live.entryList({"note-*", ".lock"}, QDir::Files | QDir::Hidden))
            QVERIFY(QFile::copy(live.filePath(name), deadFolder + '/' + name));
        partName = partFiles().value(0);
    });
    startNew(s, "/k/left.bin");
    const SessionOutcome done = run(s);
    QVERIFY2(done.ending == Ending::Done, qPrintable(done.message));
    const QString docs = m_store->filePath("docs");
    QCOMPARE(::link(QFile::encodeName(done.filePath).constData(),
                    QFile::encodeName(docs + '/' + partName).constData()),
             0);
    if (!rowWritten)
        VARNDBManager::instance().dropDownloadTable();
    if (recordKept)
        keepRecordOf(deadFolder + "/download-dead01.json");

    SavedDownloads::recoverAndSweep();
    QCOMPARE(progress()->count(), rowWritten ? 0 : 1);
    if (rowWritten)
        return;
    m_server.clearRequests();
    DownloadSession again;
    watch(again);
    again.startResumed(progress()->at(0));
    QCOMPARE(run(again).ending, Ending::Done);
    verifyFinishedOnce("/k/left.bin");
}

// A record of what the manifest describes, which the manifest then names as the one it was
// resumed from.
void TestDownloadSession::keepRecordOf(const QString& manifest) {
    VARNDBManager::instance().addProgress(
        makeProgressRecord(0, CrashManifest::read(manifest).record));
    QJsonObject root = QJsonDocument::fromJson(readFile(manifest)).object();
    QJsonObject tag = root.value("tag").toObject();
    tag.insert(keys::ID, QJsonValue::fromVariant(progress()->at(0).value(keys::ID)));
    root.insert("tag", tag);
    QVERIFY(varn::test::writeFile(manifest, QJsonDocument(root).toJson()));
}

void TestDownloadSession::finishKilledBeforeItsRecordsWentIsListedOnce_data() {
    addRowWrittenRows();
}

// What a process leaves when it is killed between naming the finished file and removing the
// record it was resumed from: the file under its name, the part file as a second name of it,
// the record, and perhaps the history row already. Finishing the record fetches nothing and
// leaves one file and one history row.
void TestDownloadSession::finishKilledBeforeItsRecordsWentIsListedOnce() {
    QFETCH(bool, rowWritten);
    serveBody("/k/done.bin");
    const QString url = m_server.url("/k/done.bin");
    const QString docs = m_store->filePath("docs");
    QVERIFY(varn::test::writeFile(docs + "/done.bin", m_body));
    const QString part = docs + "/.varn-killed.part";
    QCOMPARE(::link(QFile::encodeName(docs + "/done.bin").constData(),
                    QFile::encodeName(part).constData()),
             0);
    const quint64 size = static_cast<quint64>(m_body.size());
    const SavedDownloadRecord saved{
        url, 1, {ChunkEntry{true, 0, size - 1, part, qint64(size)}}, {}};
    VARNDBManager& db = VARNDBManager::instance();
    db.addProgress(makeProgressRecord(0, saved));
    if (rowWritten)
        db.addDownload(db::Record{{keys::FILE_NAME, QStringLiteral("done.bin")},
                                  {keys::FILE_URL, url},
                                  {keys::SUCCESS, 1},
                                  {keys::DATE, QDateTime::currentDateTime()}});
    m_server.clearRequests();

    DownloadSession s;
    watch(s);
    s.startResumed(progress()->at(0));
    const SessionOutcome o = run(s);
    QVERIFY2(o.ending == Ending::Done, qPrintable(o.message));
    verifyFinishedOnce("/k/done.bin");
}

QTEST_GUILESS_MAIN(TestDownloadSession)
#include "test_download_session.moc"
