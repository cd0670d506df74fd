// The chunk folder: per-process folders named by their home, the notes that name the files a
// process makes elsewhere, and the visit and sweep of gone processes' folders.
#include "platform/ChunkStore.h"
#include "platform/FileNote.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using varn::platform::ChunkStore;
using varn::platform::FileNote;
using Owner = ChunkStore::Owner;

namespace {

QString makeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// A folder as a process of `home` leaves it (no home: as an older build leaves it).
QString goneFolder(const QTemporaryDir& root, const QString& name, const QString& home) {
    const QString dir = root.filePath(name);
    QDir().mkpath(dir);
    if (!home.isNull())
        makeFile(dir + "/.lock", home.toUtf8());
    return dir;
}

} // namespace

class TestChunkStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void filesAreNewAndLiveInAFolderOfThisHome();
    void notesNameAFileUntilTheyGo();
    void onlyGoneFoldersOfThisHomeOrOfNoKnownHomeAreVisited();
    void sweepDeletesOnlyWhatNothingNeeds();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QTemporaryDir m_home;
};

void TestChunkStore::init() {
    // A new chunk folder for each case: this process's own folder is made afresh in it.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid() && m_home.isValid());
    qputenv("VARN_CHUNK_DIR", m_root->path().toLocal8Bit());
    qputenv("VARN_HOME_DIR", m_home.path().toLocal8Bit());
}

void TestChunkStore::filesAreNewAndLiveInAFolderOfThisHome() {
    ChunkStore& store = ChunkStore::instance();
    const QString a = store.createFile();
    const QString b = store.createFile();
    QVERIFY(a != b);
    QCOMPARE(QFileInfo(a).size(), 0);
    QCOMPARE(QFileInfo(a).path(), store.processDir());
    QVERIFY(store.processDir().startsWith(m_root->path() + "/p-"));
    QCOMPARE(QFileInfo(a).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    QFile home(store.processDir() + "/.lock");
    QVERIFY(home.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(home.readAll()), QFileInfo(m_home.path()).canonicalFilePath());
}

// A note is complete before the file it names is made, and goes with its object; one cut short
// names nothing.
void TestChunkStore::notesNameAFileUntilTheyGo() {
    ChunkStore& store = ChunkStore::instance();
    const QString folder = m_root->filePath("docs");
    QVERIFY(QDir().mkpath(folder));
    QString target;
    {
        const FileNote note = store.noteNewFile(folder, ".varn-", ".part");
        target = note.target();
        QVERIFY2(QFileInfo(target).fileName().contains(
                     QRegularExpression("^\\.varn-[A-Za-z0-9]{6}\\.part$")),
                 qPrintable(target));
        QCOMPARE(QFileInfo(target).path(), folder);
        QVERIFY(!QFile::exists(target)); // the caller makes it
        const QList<FileNote::Found> found = FileNote::readAll(store.processDir());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().target, target);
    }
    QCOMPARE(FileNote::readAll(store.processDir()).size(), 0);
    makeFile(store.processDir() + "/note-cut", QFile::encodeName(folder + "/.varn-abcdef.pa"));
    QCOMPARE(FileNote::readAll(store.processDir()).size(), 0);
}

// Visited under their lock: gone folders of this home and of older builds. Another home's and a
// live process's are left alone; another home's empty one goes.
void TestChunkStore::onlyGoneFoldersOfThisHomeOrOfNoKnownHomeAreVisited() {
    ChunkStore& store = ChunkStore::instance();
    const QString identity = ChunkStore::homeIdentity();
    const QString mine = goneFolder(*m_root, "p-mine", identity);
    const QString older = goneFolder(*m_root, "p-older", QString());
    const QString other = goneFolder(*m_root, "p-other", "/elsewhere/home");
    const QString otherEmpty = goneFolder(*m_root, "p-otherempty", "/elsewhere/home");
    const QString running = goneFolder(*m_root, "p-running", identity);
    for (const QString& dir : {mine, older, other, running})
        makeFile(dir + "/download-a.json");
    const int lock =
        ::open(QFile::encodeName(running + "/.lock").constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);

    QMap<QString, Owner> visited;
    bool lockedMeanwhile = true;
    store.forEachGoneFolder([&](const QString& dir, Owner owner) {
        visited.insert(QFileInfo(dir).fileName(), owner);
        const int probe = ::open(QFile::encodeName(dir + "/.lock").constData(), O_RDWR);
        lockedMeanwhile = lockedMeanwhile && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
    });
    ::close(lock);
    const QMap<QString, Owner> expected{{"p-mine", Owner::ThisHome}, {"p-older", Owner::Unknown}};
    QCOMPARE(visited, expected);
    QVERIFY(lockedMeanwhile);
    QVERIFY(QFile::exists(other + "/download-a.json"));
    QVERIFY(!QDir(otherEmpty).exists());
}

void TestChunkStore::sweepDeletesOnlyWhatNothingNeeds() {
    ChunkStore& store = ChunkStore::instance();
    const QString mine = goneFolder(*m_root, "p-mine", ChunkStore::homeIdentity());
    const QString named = makeFile(mine + "/chunk-named");
    const QString orphan = makeFile(mine + "/chunk-orphan");
    const QString torn = makeFile(mine + "/download-a.json.new");
    const QString cutNote = makeFile(mine + "/note-cut", "/docs/.varn-abc");
    const QString note = makeFile(mine + "/note-whole", "/docs/.varn-abcdef.part\n");
    const QString manifest = makeFile(mine + "/download-b.json.untrusted");
    const QString emptied = goneFolder(*m_root, "p-emptied", ChunkStore::homeIdentity());
    makeFile(emptied + "/chunk-orphan");
    const QString older = goneFolder(*m_root, "p-older", QString());
    const QString olderChunk = makeFile(older + "/chunk-orphan");

    QCOMPARE(store.sweepFolder(mine, Owner::ThisHome, {named}), 3);
    QVERIFY(QFile::exists(named) && QFile::exists(note) && QFile::exists(manifest));
    QVERIFY(!QFile::exists(orphan) && !QFile::exists(torn) && !QFile::exists(cutNote));
    QCOMPARE(store.sweepFolder(emptied, Owner::ThisHome, {}), 1);
    QVERIFY(!QDir(emptied).exists()); // nothing left there
    // An older build's chunk file may be another home's record's.
    QCOMPARE(store.sweepFolder(older, Owner::Unknown, {}), 0);
    QVERIFY(QFile::exists(olderChunk));
}

QTEST_GUILESS_MAIN(TestChunkStore)
#include "test_chunk_store.moc"
