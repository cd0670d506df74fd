#include "platform/ChunkStore.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr char kLockName[] = ".lock";

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

bool copyThenRemove(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::remove(from);
}

} // namespace

ChunkStore& ChunkStore::instance() {
    static ChunkStore store;
    return store;
}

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
    QByteArray templ = QFile::encodeName(m_root + "/p-XXXXXX");
    if (!::mkdtemp(templ.data()))
        throw VarnError(
            QStringLiteral("cannot create a chunk folder in %1: %2").arg(m_root, errnoText()));
    const QString dir = QFile::decodeName(templ);
    const int fd = tryLock(dir);
    if (fd < 0)
        throw VarnError(QStringLiteral("cannot lock the chunk folder %1").arg(dir));
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = fd;
    m_dir = dir;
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

QString ChunkStore::adopt(const QString& path) {
    const QString target = createFile();
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) == 0)
        return target;
    const int error = errno;
    if (error == EXDEV && copyThenRemove(path, target))
        return target;
    QFile::remove(target);
    throw VarnError(QStringLiteral("cannot take over the chunk file %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

int ChunkStore::sweep(const QSet<QString>& keep) {
    ensureProcessDir();
    int removed = 0;
    const QDir root(m_root);
    for (const QString& name : root.entryList({QStringLiteral("p-*")}, QDir::Dirs)) {
        const QString dir = root.absoluteFilePath(name);
        if (dir == m_dir)
            continue;
        const int fd = tryLock(dir);
        if (fd < 0)
            continue; // a live process owns it
        bool kept = false;
        for (const QFileInfo& file :
             QDir(dir).entryInfoList({QStringLiteral("chunk-*")}, QDir::Files)) {
            if (keep.contains(file.absoluteFilePath()))
                kept = true;
            else if (QFile::remove(file.absoluteFilePath()))
                ++removed;
        }
        if (!kept) {
            QFile::remove(dir + '/' + kLockName);
            QDir().rmdir(dir);
        }
        ::close(fd);
    }
    return removed;
}

} // namespace varn::platform
