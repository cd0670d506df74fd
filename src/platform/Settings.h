#pragma once

#include "platform/KeyStore.h"

#include <QString>
#include <memory>

namespace varn::platform {

// The application's configured values: the database password DB_PWD, the analytics service's
// application id and key, and the address of the remote update document. None of them lives in
// code. Each comes from the environment first, then from the configuration file (INI, keys at
// the top level):
//   environment            configuration file
//   VARN_DB_PASSWORD       DB_PWD
//   VARN_ANALYTICS_APP_ID  ANALYTICS_APP_ID
//   VARN_ANALYTICS_APP_KEY ANALYTICS_APP_KEY
//   VARN_UPDATE_URL        UPDATE_URL
//   VARN_ANALYTICS_URL     ANALYTICS_URL   (where the analytics service takes reports)
//   VARN_KEYRING           KEYRING         ("off": the database key stays in the password file)
//   VARN_FONT_SCALE        FONT_SCALE      (how large the screens draw their texts; ui::FontScale)
// Where no database password is configured, each installation gets a random one of its own,
// kept in the system keyring where one answers, else in the password file beside the
// configuration file, readable by the user only (DatabasePassword has the rules); a password
// file that other users can read is made so again when it is the user's (0600), and either way
// the user is told (Notices).
//
// Secrets never appear in an error message or a log line.
class Settings {
public:
    // configFile defaults to Paths::configDir() + "/varn.conf".
    explicit Settings(const QString& configFile = QString());
    // With the given keyring (null: none) instead of the system's.
    Settings(const QString& configFile, std::shared_ptr<KeyStore> keyStore);

    const QString& configFile() const { return m_configFile; }
    QString passwordFile() const;

    // The password of the database file databaseFile: 16 ASCII characters whose UTF-8 bytes are
    // the key. The configured one if any; else the installation's, from the keyring or the
    // password file, made at the first start, the same for processes that start at the same
    // moment. A new password is never made for a database file that already holds data: that
    // throws varn::VarnError naming the database and where its key was looked for.
    QString dbPassword(const QString& databaseFile) const;

    // Empty when not configured.
    QString analyticsAppId() const;
    QString analyticsAppKey() const;
    QString analyticsAddress() const;
    QString updateAddress() const;
    QString fontScale() const;

    // 16 ASCII characters, blanks allowed, no control characters. Generated ones hold no blank.
    static bool isValidPassword(const QString& password);

private:
    QString configured(const char* environmentName, const QString& key) const;

    QString m_configFile;
    std::shared_ptr<KeyStore> m_keyStore;
};

} // namespace varn::platform
