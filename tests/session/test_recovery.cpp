// Recovery at start of what a killed process left in the chunk folder, as files on disk: whose
// manifests a database takes (its own home's, and older builds' only when one of its records
// says so), and the URL a recovered record gets.
#include "downloadManager/CrashManifest.h"
#include "platform/ChunkStore.h"
#include "session/SavedDownloads.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace varn;
using varn::test::writeFile;

namespace {

constexpr quint64 kSize = 4000;
constexpr qint64 kHeld = 1500;

// Who left the folder, and what names the part file in it.
enum class Folder {
    OlderBuild,   // no home, no notes
    ThisHomeNote, // this home's, with the note its process wrote before making the part file
};

} // namespace

Q_DECLARE_METATYPE(Folder)

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void manifestIsTakenOnlyWhenItsFileIsKnownAsOurs_data();
    void manifestIsTakenOnlyWhenItsFileIsKnownAsOurs();

private:
    // A manifest of `uri` in a gone process's folder, its part file holding kHeld bytes.
    QString leaveManifest(Folder folder, const QString& uri, const QVariantMap& tag);
    const db::TableListModel* progress() const { return vo::orvaneVo::instance().dbprogressdata(); }

    std::unique_ptr<varn::test::TestStore> m_store;
    QString m_part;
};

void TestRecovery::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "recovery-test-k1");
}

void TestRecovery::init() {
    m_store = std::make_unique<varn::test::TestStore>();
    m_part = m_store->filePath("docs/.varn-Ab12Cd.part");
    QVERIFY(writeFile(m_part, QByteArray(kHeld, 'p')));
}

void TestRecovery::cleanup() {
    m_store.reset();
}

QString TestRecovery::leaveManifest(Folder folder, const QString& uri, const QVariantMap& tag) {
    const QString dir = m_store->filePath("chunks/p-gone01");
    QDir().mkpath(dir);
    if (folder == Folder::ThisHomeNote) {
        writeFile(dir + "/.lock", platform::ChunkStore::homeIdentity().toUtf8());
        writeFile(dir + "/note-gone01", QFile::encodeName(m_part) + '\n');
    }
    const QJsonArray entry{false, "0", QString::number(kSize - 1), m_part, QString::number(kHeld)};
    const QJsonObject root{{"version", 1},
                           {"uri", uri},
                           {"maxChunks", 1},
                           {"entries", QJsonArray{entry}},
                           {"tag", QJsonObject::fromVariantMap(tag)}};
    const QString path = dir + "/download-gone01.json";
    writeFile(path, QJsonDocument(root).toJson());
    return path;
}

void TestRecovery::manifestIsTakenOnlyWhenItsFileIsKnownAsOurs_data() {
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<QString>("stored"); // the record it was resumed from ("": none)
    QTest::addColumn<QString>("queued"); // a queue entry it downloads ("": none)
    QTest::addColumn<bool>("storedNamesIt");
    QTest::addColumn<QString>("recovered"); // the URL of the record it becomes ("": left alone)
    const QString plain = QStringLiteral("http://example.test/f.bin");
    const QString secret = QStringLiteral("http://al:pw@example.test/f.bin");
    QTest::newRow("older build, resumed from a record of ours")
        << Folder::OlderBuild << plain << QString() << true << plain;
    QTest::newRow("older build, a record of ours with its id names another file")
        << Folder::OlderBuild << plain << QString() << false << QString();
    QTest::newRow("older build, no record: whose it is cannot be told")
        << Folder::OlderBuild << QString() << QString() << false << QString();
    QTest::newRow("this home: its password comes from the record it was resumed from")
        << Folder::ThisHomeNote << secret << QString() << true << secret;
    QTest::newRow("this home: its password comes from its queue entry")
        << Folder::ThisHomeNote << QString() << secret << false << secret;
    // The entry holds the URL as typed; the manifest its transport form, escapes kept.
    const QString escaped = QStringLiteral("http://al:pw@example.test/a%2Fb.bin?sig=x%2By");
    QTest::newRow("this home: its password comes from a queue entry with escapes")
        << Folder::ThisHomeNote << QString() << escaped << false << escaped;
    QTest::newRow("this home, a new download: no password to be had")
        << Folder::ThisHomeNote << QString() << QString() << false << plain;
}

void TestRecovery::manifestIsTakenOnlyWhenItsFileIsKnownAsOurs() {
    QFETCH(Folder, folder);
    QFETCH(QString, stored);
    QFETCH(QString, queued);
    QFETCH(bool, storedNamesIt);
    QFETCH(QString, recovered);
    VARNDBManager& db = VARNDBManager::instance();
    QVariantMap tag;
    if (!stored.isEmpty()) {
        const QString file = storedNamesIt ? m_part : m_store->filePath("docs/.varn-Zz99Yy.part");
        db.addProgress(makeProgressRecord(
            0, SavedDownloadRecord{stored, 1, {ChunkEntry{false, 0, kSize - 1, file, 0}}, {}}));
        tag.insert(keys::ID, progress()->at(0).value(keys::ID));
    }
    if (!queued.isEmpty()) {
        db.addQueue(vo::QueueRecord::make(QStringLiteral("q"), {queued}));
        tag.insert(keys::QUEUE_ID, vo::orvaneVo::instance().dbdownloadqueuedata()->at(0).value(
                                       vo::QueueRecord::ID));
    }
    const QString fetched =
        queued.isEmpty() ? QStringLiteral("http://al:pw@example.test/f.bin") : queued;
    const QString manifest = leaveManifest(folder, CrashManifest::withoutCredentials(fetched), tag);

    const int count = SavedDownloads::recoverAndSweep();
    QVERIFY(QFile::exists(m_part));
    if (recovered.isEmpty()) {
        QCOMPARE(count, 0);
        QVERIFY(QFile::exists(manifest)); // left as it is for the home it belongs to
        QCOMPARE(progress()->count(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QCOMPARE(savedDownloadOf(progress()->at(0)).entries.first().bytesLength, 0);
        return;
    }
    QCOMPARE(count, 1);
    QVERIFY(!QFile::exists(manifest));
    QCOMPARE(progress()->count(), 1);
    const SavedDownloadRecord saved = savedDownloadOf(progress()->at(0));
    QCOMPARE(saved.uri, recovered);
    QCOMPARE(saved.entries.first().bytes, m_part);
    QCOMPARE(saved.entries.first().bytesLength, kHeld);
}

QTEST_GUILESS_MAIN(TestRecovery)
#include "test_recovery.moc"
