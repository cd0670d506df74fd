#include "downloadManager/PartFile.h"

#include "downloadManager/DownloadError.h"
#include "downloadManager/FileCopy.h"
#include "downloadManager/FileNameRules.h"
#include "downloadManager/Preallocation.h"
#include "platform/ChunkStore.h"
#include "platform/DiskSpace.h"
#include "platform/SystemError.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn {
namespace {

constexpr int kMaxNumbered = 10000;
constexpr int kNameAttempts = 100;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

DownloadError storageError(const QString& what, int error = errno) {
    return DownloadError(error == ENOSPC || error == EDQUOT ? FailureKind::DiskFull
                                                            : FailureKind::Storage,
                         QStringLiteral("%1: %2").arg(what, platform::errnoText(error)));
}

bool lockExclusive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::function<int(int)>& flushForTesting() {
    static std::function<int(int)> stand_in;
    return stand_in;
}

// The kernel's atomic "rename unless the name exists": 1 done, 0 the name exists, -1 not
// supported here.
int renameNoReplace(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return 1;
    if (errno == EEXIST)
        return 0;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return -1;
    throw storageError(QStringLiteral("cannot name the file %1").arg(to));
}

// A second name for the file, never replacing one: 1 done, 0 the name exists, -1 no link could
// be made here (a file system without links; the renaming ways report real errors).
int linkNoReplace(const QString& from, const QString& to) {
    if (::link(native(from).constData(), native(to).constData()) == 0)
        return 1;
    return errno == EEXIST ? 0 : -1;
}

// Where renameat2 is missing too (FAT): an exclusively made placeholder is replaced, which only
// ever replaces our own empty file.
int placeholderRename(const QString& from, const QString& to) {
    const int placeholder =
        ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0 && errno == EEXIST)
        return 0;
    if (placeholder < 0)
        throw storageError(QStringLiteral("cannot create %1").arg(to));
    ::close(placeholder);
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        const int error = errno;
        ::unlink(native(to).constData());
        throw storageError(QStringLiteral("cannot name the file %1").arg(to), error);
    }
    return 1;
}

bool namesFile(const QString& path, int fd) {
    struct stat named {};
    struct stat open {};
    return ::stat(native(path).constData(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

} // namespace

// Named in this process's chunk folder before it exists: after a kill, the next start knows the
// file as ours by that note, never by the pattern of its name.
std::unique_ptr<PartFile> PartFile::create(const QString& folder, quint64 size) {
    platform::FileNote note;
    platform::UniqueFd fd;
    for (int attempt = 0; attempt < kNameAttempts && !fd.isValid(); ++attempt) {
        try {
            note = platform::ChunkStore::instance().noteNewFile(folder, PREFIX, SUFFIX);
        } catch (const VarnError& e) {
            throw DownloadError(FailureKind::Storage, e.message());
        }
        fd = platform::UniqueFd(::open(native(note.target()).constData(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isValid() && errno != EEXIST)
            break;
    }
    if (!fd.isValid())
        throw storageError(QStringLiteral("cannot create a file in %1").arg(folder));
    const QString path = note.target();
    const QByteArray templ = native(path);
    if (!lockExclusive(fd.get())) {
        ::unlink(templ.constData());
        throw storageError(QStringLiteral("cannot lock %1").arg(path));
    }
    std::unique_ptr<PartFile> part(new PartFile(path, std::move(fd)));
    part->m_note = std::move(note);
    // The room is reserved so that the file is not fragmented and other writers cannot take it;
    // the caller has checked that it fits.
    if (size > 0)
        part->m_preallocation =
            std::make_unique<Preallocation>(part->m_fd.get(), size, part->m_guard);
    return part;
}

std::unique_ptr<PartFile> PartFile::claim(const QString& path) {
    platform::UniqueFd fd(::open(native(path).constData(), O_RDWR | O_CLOEXEC));
    if (!fd.isValid() && errno == ENOENT)
        return nullptr;
    if (!fd.isValid())
        throw storageError(QStringLiteral("cannot open %1").arg(path));
    if (!lockExclusive(fd.get()))
        throw DownloadError(FailureKind::InUse,
                            QStringLiteral("the download is in use by another process"));
    std::unique_ptr<PartFile> part(new PartFile(path, std::move(fd)));
    part->m_deleteOnClose = false; // a record names it
    return part;
}

bool PartFile::isLocked(const QString& path) {
    const platform::UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.isValid() && !lockExclusive(fd.get());
}

bool PartFile::isPartFileName(const QString& fileName) {
    return fileName.startsWith(QLatin1String(PREFIX)) && fileName.endsWith(QLatin1String(SUFFIX));
}

PartFile::PartFile(QString path, platform::UniqueFd fd)
    : m_path(std::move(path)), m_fd(std::move(fd)) {}

PartFile::~PartFile() {
    stopPreallocation();
    if (m_deleteOnClose && !m_path.isEmpty())
        ::unlink(native(m_path).constData());
}

void PartFile::stopPreallocation() {
    if (m_preallocation)
        m_preallocation->stop();
}

void PartFile::reserveRoom(quint64 size, quint64 keepFree) {
    struct stat st {};
    if (m_preallocation || size == 0 || ::fstat(m_fd.get(), &st) != 0)
        return;
    const quint64 allocated = static_cast<quint64>(st.st_blocks) * 512;
    const quint64 missing = size > allocated ? size - allocated : 0;
    const std::optional<quint64> free = platform::DiskSpace::availableOn(m_fd.get());
    // A reservation that does not fit would take the reserve before failing.
    if (!free || missing + keepFree > *free)
        return;
    m_preallocation = std::make_unique<Preallocation>(m_fd.get(), size, m_guard);
}

int PartFile::flush(int fd) {
    if (const std::function<int(int)>& standIn = flushForTesting())
        return standIn(fd);
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

void PartFile::setFlushForTesting(std::function<int(int fd)> flush) {
    flushForTesting() = std::move(flush);
}

void PartFile::sync() const {
    if (const int error = flush(m_fd.get()); error != 0)
        throw storageError(QStringLiteral("cannot write %1").arg(m_path), error);
}

std::shared_ptr<platform::UniqueFd> PartFile::syncHandle() const {
    auto fd = std::make_shared<platform::UniqueFd>(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
    return fd->isValid() ? fd : nullptr;
}

qint64 PartFile::size() const {
    struct stat st {};
    return ::fstat(m_fd.get(), &st) == 0 ? st.st_size : -1;
}

bool PartFile::isFinished() const {
    struct stat st {};
    return ::fstat(m_fd.get(), &st) == 0 && st.st_nlink > 1;
}

bool PartFile::isUnlinked() const {
    struct stat st {};
    return ::fstat(m_fd.get(), &st) == 0 && st.st_nlink == 0;
}

std::unique_ptr<PartFile> PartFile::copyAsNew() const {
    std::unique_ptr<PartFile> copy = create(QFileInfo(m_path).absolutePath(), 0);
    copyFileRange(m_fd.get(), 0, copy->m_fd.get(), 0, size(), copy->m_path);
    return copy;
}

void PartFile::cutTo(quint64 length) {
    stopPreallocation(); // a later step would grow the file again
    if (::ftruncate(m_fd.get(), static_cast<off_t>(length)) != 0)
        throw storageError(QStringLiteral("cannot cut %1").arg(m_path));
}

QString PartFile::finalize(const QString& folder, const QString& fileName, qint64 length) {
    stopPreallocation();
    if (length >= 0 && size() != length)
        cutTo(static_cast<quint64>(length));
    sync();
    // A part file whose name was deleted under the download still holds every byte through
    // this process's descriptor: copied out into a new one, nothing fetched is lost.
    const bool sameFolder = QFileInfo(folder) == QFileInfo(QFileInfo(m_path).absolutePath());
    const QString name =
        sameFolder && !isUnlinked() ? moveTo(folder, fileName) : copyInto(folder, fileName);
    if (!m_linked)
        m_path.clear();
    m_deleteOnClose = m_linked; // the temporary name is only a second name now
    return name;
}

// A link first: the temporary name then stays a name of the finished file until this object
// goes, so a process that dies before its record is removed leaves a record that still leads to
// the file, and finishing that record again finds the file under its name (the same inode)
// instead of fetching it once more under "name (1)".
QString PartFile::moveTo(const QString& folder, const QString& fileName) {
    bool links = true;
    bool kernelNoReplace = true;
    for (int k = 0; k < kMaxNumbered; ++k) {
        const QString name = FileNameRules::numbered(fileName, k);
        const QString target = folder + '/' + name;
        int done = links ? linkNoReplace(m_path, target) : -1;
        links = done >= 0;
        if (done < 0 && kernelNoReplace) {
            done = renameNoReplace(m_path, target);
            kernelNoReplace = done >= 0;
        }
        if (done < 0)
            done = placeholderRename(m_path, target);
        if (done == 1 || (links && namesFile(target, m_fd.get()))) {
            m_linked = links;
            return name;
        }
    }
    throw DownloadError(FailureKind::Storage,
                        QStringLiteral("no free name for %1 in %2").arg(fileName, folder));
}

// The destination lies on another file system than the part file (the folder was changed
// between a save and its resume): the bytes are copied once into a part file there.
QString PartFile::copyInto(const QString& folder, const QString& fileName) {
    const std::unique_ptr<PartFile> copy = create(folder, 0);
    copyFileRange(m_fd.get(), 0, copy->m_fd.get(), 0, size(), copy->m_path);
    copy->sync();
    const QString name = copy->moveTo(folder, fileName);
    copy->m_deleteOnClose = copy->m_linked;
    if (!isUnlinked()) // else the name may be another file's by now
        ::unlink(native(m_path).constData());
    m_linked = false;
    return name;
}

} // namespace varn
