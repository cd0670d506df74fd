#pragma once

#include "platform/AnalyticsClient.h"
#include "platform/SingleInstance.h"
#include "vo/ErrorDetails.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace varn::analytics {

// The application's link to the analytics and error-logging service: the install notification,
// once per installation, and error reports, which leave the device only after the user agreed in
// the error-report pop-up. One per process (instance(); a second object throws
// "Singelton error").
//
// The service client is initialised on first need only: the first install notification or the
// first accepted report. Until then nothing is read from the settings and nothing is sent.
//
// This object holds no user interface. setErrorLog() asks for the pop-up through
// errorLogPopupRequested(anchor); the screens' module opens it (ErrorLogPopup::attach), so that
// the queue processor, which has no user interface of its own, can report too. Everything stored
// is already stripped of what may not leave the device (see ReportScrubbing.h).
class OrvAnalyticsManager : public QObject, public SingleInstance<OrvAnalyticsManager> {
    Q_OBJECT
public:
    // The event name start-up sends on the first run of an installation.
    static inline const QString INSTALL_EVENT_NAME = QStringLiteral("AppInstall");
    // The marker, in the configuration folder, that says the install notification has gone.
    static inline const QString INSTALL_MARKER_NAME = QStringLiteral("install-notified");

    // With the HTTPS client of the runtime layer, configured by Settings.
    OrvAnalyticsManager();
    explicit OrvAnalyticsManager(std::unique_ptr<platform::AnalyticsClient> client);
    ~OrvAnalyticsManager() override;

    // Logs `eventName` with the service, at most once per installation however many times and
    // from however many processes it is called: the marker file decides.
    void sendAppInstallNotification(const QString& eventName);

    // Stores the report (replacing any stored one) and asks for a new pop-up over `anchor`.
    // Contacts nothing.
    void setErrorLog(const QString& kind, const QString& message, const vo::ErrorDetails& details,
                     QObject* anchor);

    // Sends the stored report and empties it. With nothing stored (a second pop-up after the
    // first one sent) it sends nothing.
    Q_INVOKABLE void allowSendingLog();

    bool isInitialised() const { return m_initialised; }
    const QString& storedKind() const { return m_storedKind; }
    const QString& storedMessage() const { return m_storedMessage; }
    const QJsonObject& storedDetails() const { return m_storedDetails; }
    const QString& applicationName() const { return m_appName; }
    const QString& applicationVersion() const { return m_appVersion; }
    static QString installMarkerFile();

signals:
    void errorLogPopupRequested(QObject* anchor);

private:
    void initialise();

    std::unique_ptr<platform::AnalyticsClient> m_client;
    QString m_appName;
    QString m_appVersion;
    bool m_initialised = false;
    QString m_storedKind;
    QString m_storedMessage;
    QJsonObject m_storedDetails;
};

} // namespace varn::analytics
