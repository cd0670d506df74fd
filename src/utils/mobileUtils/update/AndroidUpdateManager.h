#pragma once

#include "platform/SingleInstance.h"
#include "utils/mobileUtils/update/UpdateDescriptor.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace varn::platform {
class HttpRequest;
struct HttpResponse;
struct HttpFailure;
} // namespace varn::platform

namespace varn::update {

struct UpdateDocument;

// The update check that runs once at every start. It reads the update descriptor shipped with
// the app, fetches the remote update document it names, compares the version there with the
// installed one, and when the remote one is newer asks for the update pop-up over the display
// object given to init() (updaterPopupRequested; the user interface opens the pop-up).
//
// The address of the remote document is configuration: the setting UPDATE_URL
// (platform::Settings::updateAddress(), environment VARN_UPDATE_URL first) wins; otherwise the
// descriptor's `url` is used. Only https is fetched, for the document and the package alike.
// The installed version is the application's (QCoreApplication::applicationVersion(), else the
// project version the app was built as). Versions compare number by number (UpdateVersion).
//
// Nothing here can stop the start of the app: a missing or malformed descriptor, an address
// that is not https or not configured, an unreachable server, a document that is not XML or
// names no version, a package address that is not https and a malformed sha256 end the check
// quietly (one log line in the category "varn.update", and checkEnded with the reason). No
// exception leaves init() or the handlers. An empty address (the descriptor as shipped, with no
// setting) turns the check off with an informational line only.
//
// One object per process: instance(); a second construction throws "Singelton error".
class AndroidUpdateManager : public QObject, public SingleInstance<AndroidUpdateManager> {
    Q_OBJECT
public:
    enum class Outcome {
        Offered,  // the pop-up was asked for
        UpToDate, // the installed version is the newest (or newer)
        Skipped,  // the check could not be made; the message says why
        Off,      // no update address is configured
    };
    Q_ENUM(Outcome)

    AndroidUpdateManager();
    ~AndroidUpdateManager() override;

    // Starts the check: `display` is what the pop-up opens over (the application window);
    // `updateXml` the descriptor's path, relative to the installation folder (or absolute).
    // Returns once the descriptor has been read and the request for the remote document sent.
    // A call while a check is running is ignored.
    void init(QObject* display, const QString& updateXml);

    bool isChecking() const { return m_request != nullptr; }
    QObject* display() const { return _display; }
    const QString& appName() const { return _appName; }
    const QString& installedVersion() const { return _appInstalledVersion; }
    const QString& newVersion() const { return _appNewVersion; }
    const QString& updateFileURL() const { return _updateFileURL; }
    // 64 hex digits when the document carries a checksum for the package, else empty.
    const QString& packageSha256() const { return m_sha256; }
    // The application's name followed by ".apk": what the package is saved as.
    QString packageFileName() const;
    const QString& lastMessage() const { return m_lastMessage; }

    // The pop-up once the user interface opened it (kept so that a check never opens two).
    QObject* updaterPopup() const { return _updaterPopup; }
    void setUpdaterPopup(QObject* popup) { _updaterPopup = popup; }

    static QString applicationName();
    static QString applicationVersion();

signals:
    void updaterPopupRequested(QObject* display);
    void checkEnded(varn::update::AndroidUpdateManager::Outcome outcome, const QString& message);

private:
    QString readUpdaterXml(const QString& updateXml);
    void loadUpdateXML(const QString& address);
    void loadedHandler();
    void checkExistanceOfUpdate(const UpdateDocument& document);
    void askAppFileDownload();
    void removeXMLListeners();
    void end(Outcome outcome, const QString& message);

    QPointer<QObject> _display;
    UpdateDescriptor _updateXml;
    QString _appName;
    QString _appInstalledVersion;
    QString _appNewVersion;
    QString _updateFileURL;
    QString m_sha256;
    QPointer<QObject> _updaterPopup;
    platform::HttpRequest* m_request = nullptr;
    int m_status = 0;
    QString m_lastMessage;
};

} // namespace varn::update
