#include "platform/ChunkStore.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <optional>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr char kLockName[] = ".lock";
constexpr int kNewFolderAttempts = 16;
constexpr int kNameLetters = 6;
constexpr qint64 kMaxHomeBytes = 8192;

// Holds the folder's lock when it is free; -1 while another process holds it.
int tryLock(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir + '/' + kLockName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `fd` is the lock file that `dir` holds now (not one unlinked meanwhile).
bool isLockFileOf(const QString& dir, int fd) {
    struct stat named {};
    struct stat open {};
    return ::stat(QFile::encodeName(dir + '/' + kLockName).constData(), &named) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The lock file names the folder's home, written while this process holds the lock and before
// anything is put in the folder. An older build's lock file is empty; one cut short names no home
// of anyone's, and so does its folder, which holds nothing.
bool writeHome(int lockFd, const QString& home) {
    const QByteArray bytes = home.toUtf8();
    return ::ftruncate(lockFd, 0) == 0 &&
           ::pwrite(lockFd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) ==
               static_cast<ssize_t>(bytes.size());
}

// The home a folder's lock file names; none for a folder of an older build.
std::optional<QString> homeOf(int lockFd) {
    QByteArray bytes(kMaxHomeBytes, '\0');
    const ssize_t n = ::pread(lockFd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    if (n <= 0)
        return std::nullopt;
    return QString::fromUtf8(bytes.left(n));
}

// A folder with nothing but its lock holds nothing of anyone's.
bool removeIfEmpty(const QString& dir) {
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names != QStringList{QString::fromLatin1(kLockName)})
        return names.isEmpty() && QDir().rmdir(dir);
    QFile::remove(dir + '/' + kLockName);
    return QDir().rmdir(dir);
}

QString randomLetters() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < kNameLetters; ++i)
        out.append(QLatin1Char(
            kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]));
    return out;
}

} // namespace

ChunkStore::~ChunkStore() {
    if (m_lockFd < 0)
        return;
    removeIfEmpty(m_dir);
    ::close(m_lockFd);
}

QString ChunkStore::homeIdentity() {
    const QString home = Paths::homeDir();
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return canonical.isEmpty() ? home : canonical;
}

void ChunkStore::ensureProcessDir() {
    const QString root = Paths::chunkDir();
    const QString home = homeIdentity();
    if (!m_dir.isEmpty() && root == m_root && home == m_home && QFileInfo::exists(m_dir))
        return;
    m_root = root;
    // Until this process holds its new folder's lock, another one's sweep may take the folder for
    // a dead process's: it then holds the lock for a moment or removes the folder (perhaps after
    // this process opened the lock file). Such a folder is given up for a fresh one.
    for (int attempt = 0; attempt < kNewFolderAttempts; ++attempt) {
        QByteArray templ = QFile::encodeName(m_root + "/p-XXXXXX");
        if (!::mkdtemp(templ.data()))
            throw VarnError(
                QStringLiteral("cannot create a chunk folder in %1: %2").arg(m_root, errnoText()));
        const QString dir = QFile::decodeName(templ);
        const int fd = tryLock(dir);
        if (fd < 0)
            continue;
        // Named before anything is put in it: whatever it will hold is this home's.
        if (!isLockFileOf(dir, fd) || !writeHome(fd, home)) {
            ::close(fd);
            continue;
        }
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = fd;
        m_dir = dir;
        m_home = home;
        return;
    }
    throw VarnError(QStringLiteral("cannot lock a chunk folder in %1").arg(m_root));
}

QString ChunkStore::processDir() {
    ensureProcessDir();
    return m_dir;
}

QString ChunkStore::createFile() {
    ensureProcessDir();
    QByteArray templ = QFile::encodeName(m_dir + "/chunk-XXXXXX");
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        throw VarnError(
            QStringLiteral("cannot create a chunk file in %1: %2").arg(m_dir, errnoText()));
    ::close(fd);
    return QFile::decodeName(templ);
}

FileNote ChunkStore::noteNewFile(const QString& folder, const QString& prefix,
                                 const QString& suffix) {
    return FileNote::write(processDir(),
                           QDir(folder).absoluteFilePath(prefix + randomLetters() + suffix));
}

void ChunkStore::forEachGoneFolder(
    const std::function<void(const QString& dir, Owner owner)>& visit) {
    ensureProcessDir();
    const QDir root(m_root);
    for (const QString& name : root.entryList({QStringLiteral("p-*")}, QDir::Dirs)) {
        const QString dir = root.absoluteFilePath(name);
        if (dir == m_dir)
            continue;
        const UniqueFd lock(tryLock(dir));
        if (!lock.isValid())
            continue; // a live process owns it
        const std::optional<QString> home = homeOf(lock.get());
        if (!home)
            visit(dir, Owner::Unknown);
        else if (*home == m_home)
            visit(dir, Owner::ThisHome);
        else
            removeIfEmpty(dir); // another home's: its own starts recover it
    }
}

int ChunkStore::sweepFolder(const QString& dir, Owner owner, const QSet<QString>& keep) {
    int removed = 0;
    if (owner == Owner::ThisHome) {
        QSet<QString> notes;
        for (const FileNote::Found& found : FileNote::readAll(dir))
            notes.insert(found.note);
        for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString name = file.fileName();
            const QString path = file.absoluteFilePath();
            const bool chunk = name.startsWith(QLatin1String("chunk-")) && !keep.contains(path);
            const bool cutShort = name.endsWith(QLatin1String(".new")) ||
                                  (FileNote::isNoteName(name) && !notes.contains(path));
            if ((chunk || cutShort) && QFile::remove(path))
                ++removed;
        }
    }
    removeIfEmpty(dir);
    return removed;
}

} // namespace varn::platform
