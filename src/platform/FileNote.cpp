/*
 * Keeps small files that each name one target path and reads them back on a later start. write()
 * makes a note under a unique name and returns the object that owns it; a move passes the
 * ownership on, and destruction deletes the file. readAll() lists a folder and returns the notes
 * whose content targetOf() accepts.
 */
#include "platform/FileNote.h"

#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr char kPrefix[] = "note-";
// A path and its end mark; longer notes are not ours.
constexpr qint64 kMaxNoteBytes = 8192;

bool writeAll(int fd, const QByteArray& data) {
    // write() may take only part of the data, so each round goes on from what is done.
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The path a note names: its one line, complete only with the newline that ends it.
QString targetOf(const QString& notePath) {
    QFile file(notePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxNoteBytes)
        return {};
    const QByteArray bytes = file.readAll();
    // "/a" and a newline pass; "/a" alone was cut short, and a second newline or a zero byte
    // cannot come from a single path line.
    if (bytes.size() < 2 || !bytes.endsWith('\n') || bytes.count('\n') != 1 || bytes.contains('\0'))
        return {};
    const QString target = QFile::decodeName(bytes.chopped(1));
    return QDir::isAbsolutePath(target) ? QDir::cleanPath(target) : QString();
}

} // namespace

FileNote::~FileNote() {
    drop();
}

FileNote::FileNote(FileNote&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_target(std::exchange(other.m_target, {})) {}

FileNote& FileNote::operator=(FileNote&& other) noexcept {
    if (this != &other) {
        // The note held so far must be deleted first, or its file would stay with no owner. The
        // self check keeps an object from deleting its own note here.
        drop();
        m_path = std::exchange(other.m_path, {});
        m_target = std::exchange(other.m_target, {});
    }
    return *this;
}

void FileNote::drop() {
    // An empty path marks a default or moved-from object, which owns no file.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    m_target.clear();
}

FileNote FileNote::write(const QString& folder, const QString& target) {
    QByteArray templ = QFile::encodeName(folder + '/' + kPrefix + "XXXXXX");
    // Replaces the six X in templ with the name it created, so the path is taken from templ
    // afterwards.
    const UniqueFd fd(::mkostemp(templ.data(), O_CLOEXEC));
    if (!fd.isValid())
        throw VarnError(QStringLiteral("cannot write a note in %1: %2").arg(folder, errnoText()));
    // Owns the file before anything is written: if the write fails, the throw destroys the note
    // and with it the unfinished file.
    FileNote note(QFile::decodeName(templ), QDir::cleanPath(target));
    if (!writeAll(fd.get(), QFile::encodeName(note.m_target) + '\n'))
        throw VarnError(QStringLiteral("cannot write a note in %1: %2").arg(folder, errnoText()));
    return note;
}

QList<FileNote::Found> FileNote::readAll(const QString& folder) {
    QList<Found> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("note-*")}, QDir::Files)) {
        const QString path = dir.absoluteFilePath(name);
        if (const QString target = targetOf(path); !target.isEmpty())
            out.append({path, target});
    }
    return out;
}

bool FileNote::isNoteName(const QString& fileName) {
    return fileName.startsWith(QLatin1String(kPrefix));
}

} // namespace varn::platform
