#include "platform/ChunkStore.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

ChunkStore::~ChunkStore() {
    if (m_lockFd < 0)
        return;
    // A folder left with nothing but its lock is of no use to anyone.
    const QDir dir(m_dir);
    if (dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot) ==
        QStringList{QString::fromLatin1(kLockName)}) {
        QFile::remove(m_dir + '/' + kLockName);
        QDir().rmdir(m_dir);
    }
    ::close(m_lockFd);
}

void ChunkStore::ensureProcessDir() {
    const QString root = Paths::chunkDir();
    if (!m_dir.isEmpty() && root == m_root && QFileInfo::exists(m_dir))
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
        if (!isLockFileOf(dir, fd)) {
            ::close(fd);
            continue;
        }
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = fd;
        m_dir = dir;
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

void ChunkStore::forEachDeadFolder(const std::function<void(const QString& dir)>& visit) {
    ensureProcessDir();
    const QDir root(m_root);
    for (const QString& name : root.entryList({QStringLiteral("p-*")}, QDir::Dirs)) {
        const QString dir = root.absoluteFilePath(name);
        if (dir == m_dir)
            continue;
        const UniqueFd lock(tryLock(dir));
        if (lock.isValid()) // otherwise a live process owns it
            visit(dir);
    }
}

int ChunkStore::recoverLeftovers(const std::function<bool(const QString& fileName)>& isLeftover,
                                 const std::function<bool(const QString& path)>& recover) {
    int recovered = 0;
    forEachDeadFolder([&](const QString& dir) {
        for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files)) {
            if (isLeftover(file.fileName()) && recover(file.absoluteFilePath()) &&
                QFile::remove(file.absoluteFilePath()))
                ++recovered;
        }
    });
    return recovered;
}

int ChunkStore::sweep(const QSet<QString>& keep) {
    int removed = 0;
    forEachDeadFolder([&](const QString& dir) {
        bool kept = false;
        for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files)) {
            if (file.fileName() == QLatin1String(kLockName))
                continue;
            const bool chunk = file.fileName().startsWith(QLatin1String("chunk-")) ||
                               file.fileName().endsWith(QLatin1String(".new"));
            if (!chunk || keep.contains(file.absoluteFilePath()))
                kept = true;
            else if (QFile::remove(file.absoluteFilePath()))
                ++removed;
        }
        if (!kept) {
            QFile::remove(dir + '/' + kLockName);
            QDir().rmdir(dir);
        }
    });
    return removed;
}

} // namespace varn::platform
