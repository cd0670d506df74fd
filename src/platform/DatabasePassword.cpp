/*
 * Settles on the database password in a fixed order: the password file if there is one, then the
 * keyring, then a newly made password. forDatabase() makes that choice under the folder lock and
 * hands over to fromFile() or fromKeyring(). A password the keyring does not take ends up in the
 * password file, so the next start finds it there first and tries the move again. A new password
 * is stored before it is returned, and a database that holds data gets an error instead of a new
 * one.
 */
#include "platform/DatabasePassword.h"

#include "platform/FirstRunMarker.h"
#include "platform/Notices.h"
#include "platform/Settings.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varn::platform {
namespace {

using Outcome = KeyStore::Outcome;

// An exclusive flock on the configuration folder for the scope of a decision. Where the folder
// cannot be locked the decision is made without it, as it was before there was a keyring.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        // On a first run the folder may not exist yet, and the open below needs a folder to lock.
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Waits without a time limit for the other process. A signal may interrupt flock, so EINTR
        // tries again; any other error goes on without the lock.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        // Closing the descriptor is what gives up the flock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same descriptor and close it twice, ending the lock while the other
    // copy still counts on it.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

bool holdsData(const QString& databaseFile) {
    const QFileInfo info(databaseFile);
    // A regular file of 0 bytes counts as no data. Anything else that exists there, such as a
    // folder, counts as data, so no password is made for it.
    return info.exists() && (!info.isFile() || info.size() > 0);
}

QString reasonOf(const KeyStore::Answer& answer) {
    return answer.reason.isEmpty() ? QStringLiteral("no reason given") : answer.reason;
}

} // namespace

DatabasePassword::DatabasePassword(std::shared_ptr<KeyStore> store, const QString& passwordFile,
                                   const QString& configFile)
    : m_store(std::move(store)), m_file(passwordFile), m_configFile(configFile) {}

QString DatabasePassword::markerFile() const {
    return QFileInfo(m_file.path()).absoluteDir().filePath(QStringLiteral("keyring-absent"));
}

QString DatabasePassword::forDatabase(const QString& databaseFile) const {
    // One entry per database file: installations of one user that keep their data apart keep
    // their keys apart too.
    const QString entry = QFileInfo(databaseFile).absoluteFilePath();
    // Taken before the first look at the password file and held until the return, so no other
    // process that holds this lock can make a password between the check and the creation.
    const FolderLock lock(QFileInfo(m_file.path()).absolutePath());
    if (m_file.exists())
        return fromFile(entry);
    // Without a keyring the file is the only place for the key, so a missing file is acceptable
    // only while the database is still empty.
    if (!m_store) {
        if (holdsData(databaseFile))
            throw VarnError(QStringLiteral("The database %1 exists but its password file %2 is "
                                           "missing; restore that file, or set DB_PWD in %3. A "
                                           "new password would make the database unreadable.")
                                .arg(databaseFile, m_file.path(), m_configFile));
        return m_file.create();
    }
    return fromKeyring(entry, databaseFile);
}

QString DatabasePassword::fromFile(const QString& entry) const {
    // Read before the move, which may delete the file. The caller gets this password however the
    // move ends.
    const QString password = m_file.read();
    if (m_store)
        moveIntoKeyring(entry, password);
    return password;
}

void DatabasePassword::moveIntoKeyring(const QString& entry, const QString& password) const {
    const KeyStore::Answer written = m_store->write(entry, password);
    // No keyring is an ordinary state, not a failure: the file stays as it is and the message
    // comes once.
    if (written.outcome == Outcome::Absent)
        return sayNoKeyringOnce(written);
    // Only a completed write is read back; otherwise the write's own answer takes the place of the
    // read. A refused write thus fails the check below and its reason reaches the message.
    const KeyStore::Answer back = written.outcome == Outcome::Done ? m_store->read(entry) : written;
    if (back.outcome != Outcome::Done || back.secret != password) {
        Notices::say(QStringLiteral("the database key could not be moved into the keyring (%1); "
                                    "it stays in %2")
                         .arg(back.outcome == Outcome::Done
                                  ? QStringLiteral("it gave back another key")
                                  : reasonOf(back),
                              m_file.path()));
        return;
    }
    // Reached only after the keyring returned the same password, so the file is no longer the sole
    // copy. If it cannot be removed, the next start finds it and goes through the move again.
    if (!m_file.remove()) {
        Notices::say(QStringLiteral("the database key is now in the keyring, but %1 could not be "
                                    "removed; remove it yourself")
                         .arg(m_file.path()));
        return;
    }
    // With the marker gone, sayNoKeyringOnce() can speak again should the keyring later be absent.
    QFile::remove(markerFile());
    Notices::say(QStringLiteral("the database key was moved from %1 into the keyring; the file "
                                "is removed")
                     .arg(m_file.path()));
}

QString DatabasePassword::fromKeyring(const QString& entry, const QString& databaseFile) const {
    const KeyStore::Answer answer = m_store->read(entry);
    if (answer.outcome == Outcome::Done) {
        // A damaged key ends in an error even for an empty database; it is neither passed on nor
        // replaced.
        if (!Settings::isValidPassword(answer.secret))
            throw VarnError(QStringLiteral("The keyring's database key for %1 is damaged: it must "
                                           "be 16 ASCII characters.")
                                .arg(databaseFile));
        return answer.secret;
    }
    // No key was obtained. If the database holds data, every remaining outcome ends in the error
    // below, and only its wording depends on the outcome.
    if (holdsData(databaseFile)) {
        const QString where =
            answer.outcome == Outcome::Missing
                ? QStringLiteral("the keyring holds no key for it")
                : QStringLiteral("the keyring cannot be read (%1)").arg(reasonOf(answer));
        throw VarnError(QStringLiteral("The database %1 exists but %2 and there is no password "
                                       "file %3. %4A new password would make the database "
                                       "unreadable.")
                            .arg(databaseFile, where, m_file.path(),
                                 answer.outcome == Outcome::Refused
                                     ? QStringLiteral("Unlock the keyring and start again. ")
                                     : QString()));
    }
    // Missing means the keyring answered but has no entry, so a new key can go there. The other
    // outcomes go to the password file.
    if (answer.outcome == Outcome::Missing)
        return madeInKeyring(entry);
    return fallback(answer);
}

// Kept only once the keyring gives it back: a key it did not keep would lock the new database.
QString DatabasePassword::madeInKeyring(const QString& entry) const {
    const QString password = PasswordFile::randomPassword();
    const KeyStore::Answer written = m_store->write(entry, password);
    // This password has not been given to anyone yet, so it can be dropped; fallback() has the
    // file make its own.
    if (written.outcome != Outcome::Done)
        return fallback(written);
    const KeyStore::Answer back = m_store->read(entry);
    if (back.outcome == Outcome::Done && back.secret == password)
        return password;
    // A read that succeeds with another key carries no failure of its own, so it is turned into a
    // refusal with a reason that fallback() can report.
    return fallback(
        back.outcome == Outcome::Done
            ? KeyStore::Answer{Outcome::Refused, {}, QStringLiteral("it gave back another key")}
            : back);
}

QString DatabasePassword::fallback(const KeyStore::Answer& answer) const {
    // Made before either message, since both name this file as the place where the key is kept.
    const QString password = m_file.create();
    if (answer.outcome == Outcome::Absent)
        sayNoKeyringOnce(answer);
    else
        Notices::say(QStringLiteral("the keyring refused the database key (%1); it is kept in %2 "
                                    "until the keyring takes it")
                         .arg(reasonOf(answer), m_file.path()));
    return password;
}

void DatabasePassword::sayNoKeyringOnce(const KeyStore::Answer& answer) const {
    if (FirstRunMarker::claim(markerFile()))
        Notices::say(QStringLiteral("no keyring answers here (%1); the database key is kept in %2, "
                                    "readable by you alone")
                         .arg(reasonOf(answer), m_file.path()));
}

} // namespace varn::platform
