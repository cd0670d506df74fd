// The chunk folder: per-process folders, take-over of saved files, and the sweep of leftovers.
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
    void adoptMovesTheFileAndFailsClearly();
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

void TestChunkStore::adoptMovesTheFileAndFailsClearly() {
    ChunkStore& store = ChunkStore::instance();
    const QString old = makeFile(m_root.filePath("p-dead/chunk-old"), "held bytes");
    const QString taken = store.adopt(old);
    QVERIFY(!QFile::exists(old));
    QCOMPARE(QFileInfo(taken).path(), store.processDir());
    QFile f(taken);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("held bytes"));
    try {
        store.adopt(m_root.filePath("p-dead/none"));
        QFAIL("adopting a missing file must fail");
    } catch (const VarnError& e) {
        QVERIFY(e.message().contains("p-dead/none"));
    }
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
