#include "platform/PasswordFile.h"

#include "platform/Notices.h"
#include "platform/Settings.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varn::platform {
namespace {

constexpr int kPasswordLength = 16;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// The name must reach the disk too: a database keyed with a password whose file a crash then
// loses could never be opened again; and a removed file must not come back after a crash as a
// second, stale copy of the key.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A password file that other users can read gives them the database: one of ours is made
// readable by us alone and the user is told; one of another user's cannot be changed, and the user
// is told to.
void guardPasswordFileMode(QFile& file) {
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    const QString mode = QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0');
    if (st.st_uid == ::geteuid() && ::fchmod(file.handle(), 0600) == 0)
        Notices::say(QStringLiteral("the password file %1 could be read by other users (mode %2); "
                                    "it is now readable by you alone (0600)")
                         .arg(file.fileName(), mode));
    else
        Notices::say(QStringLiteral("the password file %1 can be read by other users (mode %2) "
                                    "and could not be changed; make it readable by you alone "
                                    "(chmod 600)")
                         .arg(file.fileName(), mode));
}

} // namespace

QString PasswordFile::randomPassword() {
    // Every printable ASCII character but the blank: about 105 bits for 16 characters.
    QString password;
    for (int i = 0; i < kPasswordLength; ++i)
        password.append(
            QChar(char16_t(0x21 + QRandomGenerator::system()->bounded(0x7E - 0x21 + 1))));
    return password;
}

bool PasswordFile::exists() const {
    return QFileInfo::exists(m_path);
}

QString PasswordFile::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(
            QStringLiteral("Cannot read the password file %1: %2").arg(m_path, file.errorString()));
    guardPasswordFileMode(file);
    QString password = QString::fromUtf8(file.read(64));
    if (password.endsWith(u'\n'))
        password.chop(password.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    if (!Settings::isValidPassword(password))
        throw VarnError(QStringLiteral("The password file %1 is damaged: it must hold 16 "
                                       "ASCII characters.")
                            .arg(m_path));
    return password;
}

// The password is written whole to a file of its own (created exclusively, mode 0600) and only
// then linked to the password file's name. link() never replaces a name, so of two first starts
// exactly one links its password; the other finds the file, complete, and reads it.
QString PasswordFile::create() const {
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    const QString staging = m_path + QStringLiteral(".new-%1-%2")
                                         .arg(::getpid())
                                         .arg(QRandomGenerator::system()->generate64(), 0, 16);
    const QByteArray stagingName = QFile::encodeName(staging);
    const int fd = ::open(stagingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw VarnError(
            QStringLiteral("Cannot create the password file %1: %2").arg(m_path, systemError()));
    const QString password = randomPassword();
    const bool written = writeAll(fd, (password + u'\n').toLatin1());
    ::close(fd);
    const int linked = written ? ::link(stagingName.constData(), QFile::encodeName(m_path)) : -1;
    const int linkError = errno;
    ::unlink(stagingName.constData());
    if (linked == 0) {
        syncFolder(folder);
        return password;
    }
    if (written && linkError == EEXIST)
        return read();
    errno = linkError;
    throw VarnError(
        QStringLiteral("Cannot create the password file %1: %2").arg(m_path, systemError()));
}

bool PasswordFile::remove() const {
    if (::unlink(QFile::encodeName(m_path).constData()) != 0)
        return false;
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

} // namespace varn::platform
