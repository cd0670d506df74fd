/*
 * Looks up configured values, in the environment first and then in the INI file, through the
 * single helper configured(). The accessors differ only in the names they pass, except
 * dbPassword(), which also checks the value and hands over to DatabasePassword when none is
 * configured. Nothing looked up is kept in the object apart from the key store chosen at
 * construction.
 */
#include "platform/Settings.h"

#include "platform/DatabasePassword.h"
#include "platform/Paths.h"
#include "platform/SystemKeyStore.h"
#include "platform/VarnError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace varn::platform {
namespace {

constexpr int kPasswordLength = 16;

} // namespace

// m_configFile has to be initialised before m_keyStore, because configured() reads it to find the
// KEYRING value. The order of the member declarations decides this, so keep it in the header.
Settings::Settings(const QString& configFile)
    : m_configFile(configFile.isEmpty() ? Paths::configDir() + QStringLiteral("/varn.conf")
                                        : configFile),
      m_keyStore(SystemKeyStore::make(configured("VARN_KEYRING", QStringLiteral("KEYRING")))) {}

// The path is taken as given: an empty one is not replaced by the default here.
Settings::Settings(const QString& configFile, std::shared_ptr<KeyStore> keyStore)
    : m_configFile(configFile), m_keyStore(std::move(keyStore)) {}

QString Settings::passwordFile() const {
    // The folder is made absolute, so a relative "conf/varn.conf" gives the full path of
    // conf/db-password under the working directory.
    return QFileInfo(m_configFile).absoluteDir().filePath(QStringLiteral("db-password"));
}

QString Settings::configured(const char* environmentName, const QString& key) const {
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    // A variable set to an empty string counts as unset and lets the file decide.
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

QString Settings::fontScale() const {
    return configured("VARN_FONT_SCALE", QStringLiteral("FONT_SCALE"));
}

bool Settings::isValidPassword(const QString& password) {
    // Each character from 0x20 to 0x7E takes one byte in UTF-8, so 16 characters are also exactly
    // 16 bytes.
    return password.size() == kPasswordLength &&
           std::all_of(password.cbegin(), password.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

QString Settings::dbPassword(const QString& databaseFile) const {
    const QString configuredPassword = configured("VARN_DB_PASSWORD", QStringLiteral("DB_PWD"));
    if (!configuredPassword.isEmpty()) {
        // A malformed configured password stops here instead of giving way to the installation's
        // own one. The message names the places to look, not the value.
        if (!isValidPassword(configuredPassword))
            throw VarnError(QStringLiteral("The database password (VARN_DB_PASSWORD or DB_PWD in "
                                           "%1) must be 16 ASCII characters.")
                                .arg(m_configFile));
        return configuredPassword;
    }
    return DatabasePassword(m_keyStore, passwordFile(), m_configFile).forDatabase(databaseFile);
}

} // namespace varn::platform
