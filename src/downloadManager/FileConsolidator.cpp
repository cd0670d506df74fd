#include "downloadManager/FileConsolidator.h"

#include "downloadManager/FileNameRules.h"
#include "platform/VarnError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varn {
namespace {

constexpr int kMaxNumbered = 10000;
constexpr size_t kBlock = 4 * 1024 * 1024;

QString errnoText(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports the error a deferred write may only show here.
    bool close() {
        const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return rc == 0;
    }

private:
    int m_fd;
};

ssize_t copyByBlocks(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t want,
                     std::vector<char>& buffer) {
    buffer.resize(kBlock);
    const ssize_t n = ::pread(in, buffer.data(), qMin(want, kBlock), *inOffset);
    for (ssize_t w = 0; n > 0 && w < n;) {
        const ssize_t m = ::pwrite(out, buffer.data() + w, static_cast<size_t>(n - w), *outOffset);
        if (m < 0 && errno == EINTR)
            continue;
        if (m <= 0)
            return -1;
        w += m;
        *outOffset += m;
    }
    if (n > 0)
        *inOffset += n;
    return n;
}

// Copies `length` bytes from `in` at inOffset to `out` at outOffset: in the kernel where the
// file systems allow, in large blocks otherwise. Throws VarnError naming `what`.
void copyRange(int in, loff_t inOffset, int out, loff_t outOffset, qint64 length,
               const QString& what) {
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (qint64 done = 0; done < length;) {
        const size_t want = static_cast<size_t>(qMin<qint64>(length - done, 1LL << 30));
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = copyByBlocks(in, &inOffset, out, &outOffset, want, buffer);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw VarnError(QStringLiteral("cannot write %1: %2").arg(what, errnoText()));
        if (n == 0)
            throw VarnError(QStringLiteral("a chunk file ended early while writing %1").arg(what));
        done += n;
    }
}

qint64 checkedLength(const FileConsolidator::Part& part) {
    struct stat st {};
    if (::stat(native(part.path).constData(), &st) != 0)
        throw VarnError(QStringLiteral("the chunk file %1 is missing").arg(part.path));
    if (part.expectedLength >= 0 && st.st_size != part.expectedLength)
        throw VarnError(QStringLiteral("the chunk file %1 holds %2 bytes instead of %3")
                            .arg(part.path)
                            .arg(st.st_size)
                            .arg(part.expectedLength));
    return st.st_size;
}

struct Destination {
    Fd fd;
    QString name;
    QString path;
    bool firstPartLinked = false; // the first chunk file is the destination's first bytes
};

// Takes the first chunk file as the destination by a hard link: its bytes then need no copy,
// and a link, like O_EXCL, never replaces an existing name. 1: taken, 0: the name exists,
// -1: links do not work here.
int linkFirstPart(Destination& d, const QString& firstPart, const QString& path, mode_t mask) {
    if (::link(native(firstPart).constData(), native(path).constData()) != 0)
        return errno == EEXIST ? 0 : -1;
    d.fd.reset(::open(native(path).constData(), O_WRONLY | O_CLOEXEC));
    if (d.fd.get() < 0)
        throw VarnError(QStringLiteral("cannot open %1: %2").arg(path, errnoText()));
    ::fchmod(d.fd.get(), 0666 & ~mask);
    d.firstPartLinked = true;
    return 1;
}

void openDestination(Destination& d, const QString& folder, const QString& fileName,
                     const QString& firstPart) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool tryLink = !firstPart.isEmpty();
    for (int k = 0; k < kMaxNumbered; ++k) {
        const QString name = FileNameRules::numbered(fileName, k);
        const QString path = folder + '/' + name;
        const int linked = tryLink ? linkFirstPart(d, firstPart, path, mask) : -1;
        if (linked == 0)
            continue;
        if (linked < 0) {
            tryLink = false;
            d.fd.reset(
                ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (d.fd.get() < 0 && errno == EEXIST)
                continue;
            if (d.fd.get() < 0)
                throw VarnError(QStringLiteral("cannot create %1: %2").arg(path, errnoText()));
        }
        d.name = name;
        d.path = path;
        return;
    }
    throw VarnError(QStringLiteral("no free name for %1 in %2").arg(fileName, folder));
}

// After a failure, moves the bytes of the chunk files already deleted back out of the
// destination, last first (truncating as it goes, so it needs little room), and removes the
// destination: the chunks are then as they were before. Returns false if that failed too; the
// destination then stays, as the only copy of those bytes.
bool restoreParts(Destination& d, const QList<FileConsolidator::Part>& parts,
                  const QList<qint64>& offsets, const QList<qint64>& lengths, qsizetype done) {
    try {
        if (::ftruncate(d.fd.get(), offsets.value(done, offsets.last())) != 0)
            return false;
        for (qsizetype j = done - 1; j >= 0; --j) {
            if (j == 0 && d.firstPartLinked)
                break; // its own name still stands; it only needs the tail cut off
            Fd out(::open(native(parts[j].path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            const Fd in(::open(native(d.path).constData(), O_RDONLY | O_CLOEXEC));
            if (out.get() < 0 || in.get() < 0)
                return false;
            copyRange(in.get(), offsets[j], out.get(), 0, lengths[j], parts[j].path);
            if (!out.close() || ::ftruncate(d.fd.get(), offsets[j]) != 0)
                return false;
        }
        if (d.firstPartLinked && ::ftruncate(d.fd.get(), lengths.value(0)) != 0)
            return false;
    } catch (const VarnError&) {
        return false;
    }
    d.fd.reset();
    ::unlink(native(d.path).constData());
    return true;
}

void appendParts(Destination& d, const QList<FileConsolidator::Part>& parts,
                 const QList<qint64>& offsets, const QList<qint64>& lengths, qsizetype& done) {
    for (; done < parts.size(); ++done) {
        if (done > 0 || !d.firstPartLinked) {
            const Fd in(::open(native(parts[done].path).constData(), O_RDONLY | O_CLOEXEC));
            if (in.get() < 0)
                throw VarnError(QStringLiteral("cannot read the chunk file %1: %2")
                                    .arg(parts[done].path, errnoText()));
            copyRange(in.get(), 0, d.fd.get(), offsets[done], lengths[done], d.path);
            ::unlink(native(parts[done].path).constData());
        }
    }
    if (!d.fd.close())
        throw VarnError(QStringLiteral("cannot write %1: %2").arg(d.path, errnoText()));
    // The first chunk's own name goes last: until here a failure can restore it by a cut.
    if (d.firstPartLinked)
        ::unlink(native(parts.first().path).constData());
}

} // namespace

FileConsolidator::Result FileConsolidator::run(const QString& folder, const QString& fileName,
                                               const QList<Part>& parts) {
    Destination dest;
    QList<qint64> lengths;
    QList<qint64> offsets;
    qsizetype done = 0;
    try {
        qint64 offset = 0;
        for (const Part& part : parts) {
            lengths.append(checkedLength(part));
            offsets.append(offset);
            offset += lengths.last();
        }
        offsets.append(offset);
        openDestination(dest, folder, fileName, parts.isEmpty() ? QString() : parts.first().path);
        appendParts(dest, parts, offsets, lengths, done);
        return {true, {}, dest.name};
    } catch (const VarnError& e) {
        if (dest.path.isEmpty() || restoreParts(dest, parts, offsets, lengths, done))
            return {false, e.message(), {}};
        return {false,
                e.message() +
                    QStringLiteral("; the bytes written so far are kept in %1").arg(dest.path),
                {}};
    }
}

} // namespace varn
