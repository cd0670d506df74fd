// The chunk folder: per-process folders, recovery and sweep of gone processes' leftovers.
#include "platform/ChunkStore.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using varn::VarnError;
using varn::platform::ChunkStore;

namespace {

QString makeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestChunkStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filesAreNewAndLiveInThisProcessesFolder();
    void leftoversOfGoneProcessesAreOfferedUnderTheirLock();
    void sweepSparesLiveProcessesAndNamedFiles();

private:
    QTemporaryDir m_root;
};

void TestChunkStore::initTestCase() {
    QVERIFY(m_root.isValid());
    qputenv("VARN_CHUNK_DIR", m_root.path().toLocal8Bit());
}

void TestChunkStore::filesAreNewAndLiveInThisProcessesFolder() {
    ChunkStore& store = ChunkStore::instance();
    const QString a = store.createFile();
    const QString b = store.createFile();
    QVERIFY(a != b);
    QCOMPARE(QFileInfo(a).size(), 0);
    QCOMPARE(QFileInfo(a).path(), store.processDir());
    QVERIFY(store.processDir().startsWith(m_root.path() + "/p-"));
    QCOMPARE(QFileInfo(a).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

// A gone process's leftovers are offered once, while its folder is locked; only what recovery
// accepted goes, and a folder with a leftover it refused survives the sweep.
void TestChunkStore::leftoversOfGoneProcessesAreOfferedUnderTheirLock() {
    ChunkStore& store = ChunkStore::instance();
    const QString accepted = makeFile(m_root.filePath("p-crashed/download-a.json"));
    const QString refused = makeFile(m_root.filePath("p-crashed/download-b.json"));
    const QString other = makeFile(m_root.filePath("p-crashed/notes.txt"));
    const QString live = makeFile(m_root.filePath("p-running/download-c.json"));
    const int lock = ::open(QFile::encodeName(m_root.filePath("p-running/.lock")).constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);

    QStringList offered;
    bool lockedMeanwhile = true;
    const int n = store.recoverLeftovers(
        [](const QString& name) { return name.startsWith("download-"); },
        [&](const QString& path) {
            offered.append(QFileInfo(path).fileName());
            const int probe =
                ::open(QFile::encodeName(m_root.filePath("p-crashed/.lock")).constData(), O_RDWR);
            lockedMeanwhile = lockedMeanwhile && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
            ::close(probe);
            return path == accepted;
        });
    ::close(lock);
    offered.sort();
    QCOMPARE(offered, QStringList({"download-a.json", "download-b.json"}));
    QVERIFY(lockedMeanwhile);
    QCOMPARE(n, 1);
    QVERIFY(!QFile::exists(accepted));
    QVERIFY(QFile::exists(refused) && QFile::exists(other) && QFile::exists(live));
    store.sweep({});
    QVERIFY(QFile::exists(refused)); // still to be recovered by a later start
}

void TestChunkStore::sweepSparesLiveProcessesAndNamedFiles() {
    ChunkStore& store = ChunkStore::instance();
    const QString mine = store.createFile();
    const QString deadNamed = makeFile(m_root.filePath("p-gone/chunk-named"));
    const QString deadOrphan = makeFile(m_root.filePath("p-gone/chunk-orphan"));
    const QString lonely = makeFile(m_root.filePath("p-empty/chunk-orphan"));
    // Another live process: it holds the lock on its folder.
    const QString liveFile = makeFile(m_root.filePath("p-live/chunk-busy"));
    const int lock = ::open(QFile::encodeName(m_root.filePath("p-live/.lock")).constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);

    QCOMPARE(store.sweep({deadNamed}), 2);
    ::close(lock);
    QVERIFY(QFile::exists(mine));
    QVERIFY(QFile::exists(deadNamed));
    QVERIFY(!QFile::exists(deadOrphan));
    QVERIFY(!QFile::exists(lonely));
    QVERIFY(!QDir(m_root.filePath("p-empty")).exists()); // nothing left there
    QVERIFY(QFile::exists(liveFile));
}

QTEST_GUILESS_MAIN(TestChunkStore)
#include "test_chunk_store.moc"
