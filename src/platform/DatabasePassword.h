#pragma once

#include "platform/KeyStore.h"
#include "platform/PasswordFile.h"

#include <QString>
#include <memory>

namespace varn::platform {

// Where the database password lives when none is configured: in the system keyring where one
// answers, else in the password file.
//  - A password file found while a keyring answers is moved into the keyring; the file is
//    removed only once the keyring gives back the same password.
//  - Where no keyring answers the file is the fallback, made if need be; the user is told once
//    per installation (a marker file beside the configuration).
//  - A keyring that refuses, is locked or does not answer in time is named in a clear message;
//    the password file then stays (or is made, for a database that holds nothing yet).
//  - A new password is never made for a database file that already holds data.
// Of several processes that start at the same moment, one at a time decides (a lock on the
// configuration folder), so they all use the same password.
class DatabasePassword {
public:
    // store null: no keyring here (said to be off, or none in this build); nothing is said.
    DatabasePassword(std::shared_ptr<KeyStore> store, const QString& passwordFile,
                     const QString& configFile);

    QString forDatabase(const QString& databaseFile) const;

private:
    QString fromFile(const QString& entry) const;
    QString fromKeyring(const QString& entry, const QString& databaseFile) const;
    QString madeInKeyring(const QString& entry) const;
    QString fallback(const KeyStore::Answer& answer) const;
    void moveIntoKeyring(const QString& entry, const QString& password) const;
    void sayNoKeyringOnce(const KeyStore::Answer& answer) const;
    QString markerFile() const;

    std::shared_ptr<KeyStore> m_store;
    PasswordFile m_file;
    QString m_configFile;
};

} // namespace varn::platform
