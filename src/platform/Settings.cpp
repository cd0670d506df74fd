#include "platform/Settings.h"

#include "platform/Notices.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>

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

QString randomPassword() {
    // Every printable ASCII character but the blank: about 105 bits for 16 characters.
    QString password;
    for (int i = 0; i < kPasswordLength; ++i)
        password.append(
            QChar(char16_t(0x21 + QRandomGenerator::system()->bounded(0x7E - 0x21 + 1))));
    return password;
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
// loses could never be opened again.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool holdsData(const QString& databaseFile) {
    const QFileInfo info(databaseFile);
    return info.exists() && (!info.isFile() || info.size() > 0);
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

Settings::Settings(const QString& configFile)
    : m_configFile(configFile.isEmpty() ? Paths::configDir() + QStringLiteral("/varn.conf")
                                        : configFile) {}

QString Settings::passwordFile() const {
    return QFileInfo(m_configFile).absoluteDir().filePath(QStringLiteral("db-password"));
}

QString Settings::configured(const char* environmentName, const QString& key) const {
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (!QFileInfo::exists(m_configFile))
        return {};
    const QVariant value = QSettings(m_configFile, QSettings::IniFormat).value(key);
    // An INI value with a comma reads back as a list.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                    : value.toString();
}

QString Settings::analyticsAppId() const {
    return configured("VARN_ANALYTICS_APP_ID", QStringLiteral("ANALYTICS_APP_ID"));
}

QString Settings::analyticsAppKey() const {
    return configured("VARN_ANALYTICS_APP_KEY", QStringLiteral("ANALYTICS_APP_KEY"));
}

QString Settings::analyticsAddress() const {
    return configured("VARN_ANALYTICS_URL", QStringLiteral("ANALYTICS_URL"));
}

QString Settings::updateAddress() const {
    return configured("VARN_UPDATE_URL", QStringLiteral("UPDATE_URL"));
}

bool Settings::isValidPassword(const QString& password) {
    return password.size() == kPasswordLength &&
           std::all_of(password.cbegin(), password.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

QString Settings::dbPassword(const QString& databaseFile) const {
    const QString configuredPassword = configured("VARN_DB_PASSWORD", QStringLiteral("DB_PWD"));
    if (!configuredPassword.isEmpty()) {
        if (!isValidPassword(configuredPassword))
            throw VarnError(QStringLiteral("The database password (VARN_DB_PASSWORD or DB_PWD in "
                                           "%1) must be 16 ASCII characters.")
                                .arg(m_configFile));
        return configuredPassword;
    }
    if (QFileInfo::exists(passwordFile()))
        return readPasswordFile();
    if (holdsData(databaseFile))
        throw VarnError(QStringLiteral("The database %1 exists but its password file %2 is "
                                       "missing; restore that file, or set DB_PWD in %3. A new "
                                       "password would make the database unreadable.")
                            .arg(databaseFile, passwordFile(), m_configFile));
    return createPasswordFile();
}

QString Settings::readPasswordFile() const {
    QFile file(passwordFile());
    if (!file.open(QIODevice::ReadOnly))
        throw VarnError(QStringLiteral("Cannot read the password file %1: %2")
                            .arg(passwordFile(), file.errorString()));
    guardPasswordFileMode(file);
    QString password = QString::fromUtf8(file.read(64));
    if (password.endsWith(u'\n'))
        password.chop(password.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    if (!isValidPassword(password))
        throw VarnError(QStringLiteral("The password file %1 is damaged: it must hold 16 "
                                       "ASCII characters.")
                            .arg(passwordFile()));
    return password;
}

// The password is written whole to a file of its own (created exclusively, mode 0600) and only
// then linked to the password file's name. link() never replaces a name, so of two first starts
// exactly one links its password; the other finds the file, complete, and reads it.
QString Settings::createPasswordFile() const {
    const QString target = passwordFile();
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);
    const QString staging = target + QStringLiteral(".new-%1-%2")
                                         .arg(::getpid())
                                         .arg(QRandomGenerator::system()->generate64(), 0, 16);
    const QByteArray stagingName = QFile::encodeName(staging);
    const int fd = ::open(stagingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw VarnError(
            QStringLiteral("Cannot create the password file %1: %2").arg(target, systemError()));
    const QString password = randomPassword();
    const bool written = writeAll(fd, (password + u'\n').toLatin1());
    ::close(fd);
    const int linked = written ? ::link(stagingName.constData(), QFile::encodeName(target)) : -1;
    const int linkError = errno;
    ::unlink(stagingName.constData());
    if (linked == 0) {
        syncFolder(folder);
        return password;
    }
    if (written && linkError == EEXIST)
        return readPasswordFile();
    errno = linkError;
    throw VarnError(
        QStringLiteral("Cannot create the password file %1: %2").arg(target, systemError()));
}

} // namespace varn::platform
