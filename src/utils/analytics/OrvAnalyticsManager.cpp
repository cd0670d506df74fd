/*
 * Sends two kinds of event through the client it owns: an install event gated by a marker file,
 * and error reports that are held until accepted. setErrorLog scrubs and stores a report, then
 * signals for consent, and allowSendingLog sends what is stored. Both sending paths call
 * initialise first, which does its work once.
 */
#include "utils/analytics/OrvAnalyticsManager.h"

#include "platform/AnalyticsTransport.h"
#include "platform/FirstRunMarker.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "utils/analytics/ReportScrubbing.h"

#include <QCoreApplication>
#include <QDir>

namespace varn::analytics {

OrvAnalyticsManager::OrvAnalyticsManager()
    : OrvAnalyticsManager(std::make_unique<platform::AnalyticsTransport>(platform::Settings())) {}

OrvAnalyticsManager::OrvAnalyticsManager(std::unique_ptr<platform::AnalyticsClient> client)
    : m_client(std::move(client)) {}

OrvAnalyticsManager::~OrvAnalyticsManager() = default;

QString OrvAnalyticsManager::installMarkerFile() {
    return QDir(platform::Paths::configDir()).filePath(INSTALL_MARKER_NAME);
}

// The application descriptor is the application object's name and version; a build that did not
// set the version reports the project's.
void OrvAnalyticsManager::initialise() {
    if (m_initialised)
        return;
    m_appName = QCoreApplication::applicationName();
    m_appVersion = QCoreApplication::applicationVersion();
    if (m_appVersion.isEmpty())
        m_appVersion = QStringLiteral(VARN_VERSION);
    const platform::Settings settings;
    m_client->initialise(settings.analyticsAppId(), settings.analyticsAppKey(), m_appVersion);
    m_initialised = true;
}

void OrvAnalyticsManager::sendAppInstallNotification(const QString& eventName) {
    // Claiming comes before initialise, so a call that loses the claim returns before the settings
    // are read.
    if (!platform::FirstRunMarker::claim(installMarkerFile()))
        return;
    initialise();
    m_client->logEvent(eventName);
}

void OrvAnalyticsManager::setErrorLog(const QString& kind, const QString& message,
                                      const vo::ErrorDetails& details, QObject* anchor) {
    const QJsonObject scrubbed = scrubDetails(details.toJsonObject());
    m_storedKind = kind;
    // The address is taken from the unscrubbed details, because the message may quote it whole and
    // scrubText has to match it as written.
    m_storedMessage =
        scrubText(message, {details.toJsonObject().value(vo::ErrorDetails::FILE_URL).toString()});
    m_storedDetails = scrubbed;
    // Emitted last, so a slot that runs at once finds the complete report.
    emit errorLogPopupRequested(anchor);
}

void OrvAnalyticsManager::allowSendingLog() {
    // An empty kind means nothing is stored; clearing it below makes a repeated call stop here.
    if (m_storedKind.isEmpty())
        return;
    initialise();
    m_client->logError(m_storedKind, m_storedMessage, m_storedDetails);
    m_storedKind.clear();
    m_storedMessage.clear();
    m_storedDetails = QJsonObject();
}

} // namespace varn::analytics
