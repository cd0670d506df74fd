#pragma once

#include "session/TransferRate.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace varn::update {
class AndroidUpdateManager;
class UpdatePackageDownload;
} // namespace varn::update

namespace varn::ui {

// The update pop-up's controller. updaterPopup.qml draws it (the QML type UpdaterPopup; the
// controller is registered as UpdaterPopupController) in three view states:
//   "askUpdate"    the invitation (updateDescription); downloadButton, laterButton
//   "getUpdate"    the package download: getUpdateTxt (status and errors), the progress
//                  display (track, bar, perDisplay, the speed and time left); launchButton,
//                  enabled once the package is downloaded and checked; getCloseButton
//   "launchUpdate" the hand-over to the installer; installButton
// and a close control in the title (closeButton). Every click goes to clickHandler by the
// control's objectName; every close control closes the pop-up, and closing it (removed())
// stops a running download and deletes what it fetched: nothing is handed over.
//
// The package goes to the documents folder as the application's name followed by ".apk"
// (update::UpdatePackageDownload: through the download engine, https only, checked against
// the update document's SHA-256 when it names one). The launch button hands it to the system's
// installer (Intents::installPackage), closes the pop-up and exits the app; when nothing takes
// the package it says so and stays, ready to hand it over again.
class updaterPopup : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UpdaterPopupController)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString updateDescription READ updateDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString getUpdateTxt READ getUpdateTxt NOTIFY getUpdateTxtChanged)
    Q_PROPERTY(QString perDisplay READ perDisplay NOTIFY progressChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY progressChanged)
    Q_PROPERTY(double barWidth READ barWidth NOTIFY progressChanged)
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY progressChanged)
    Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY isDownloadedChanged)
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY descriptionChanged)
    Q_PROPERTY(QString updateFileURL READ updateFileURL WRITE setUpdateFileURL)
    Q_PROPERTY(qint64 bytesToBeLoaded READ bytesToBeLoaded WRITE setBytesToBeLoaded)

public:
    static inline const QString ASK_UPDATE = QStringLiteral("askUpdate");
    static inline const QString GET_UPDATE = QStringLiteral("getUpdate");
    static inline const QString LAUNCH_UPDATE = QStringLiteral("launchUpdate");
    static inline const QString DOWNLOAD_BUTTON = QStringLiteral("downloadButton");
    static inline const QString LATER_BUTTON = QStringLiteral("laterButton");
    static inline const QString LAUNCH_BUTTON = QStringLiteral("launchButton");
    static inline const QString GET_CLOSE_BUTTON = QStringLiteral("getCloseButton");
    static inline const QString INSTALL_BUTTON = QStringLiteral("installButton");
    static inline const QString CLOSE_BUTTON = QStringLiteral("closeButton");
    static inline const QString QML_URL =
        QStringLiteral("qrc:/Varn/utils/mobileUtils/view/updaterPopup.qml");
    // The size the progress display assumes when the server gives no length.
    static constexpr qint64 DEFAULT_BYTES_TO_BE_LOADED = 927290;

    explicit updaterPopup(QObject* parent = nullptr);
    ~updaterPopup() override;

    // Start-up's one call, once the main window exists: attaches the pop-up to the update
    // manager and starts the check, with the pop-up to open over `anchor` (the main window, or
    // an item of it) when a newer version is announced. Never throws; a failing check only logs.
    static void checkForUpdate(QObject* anchor);
    // Opens the pop-up over the display object whenever `manager` asks for it (once per
    // manager; checkForUpdate does it).
    static void attach(update::AndroidUpdateManager& manager);
    // Opens one pop-up over `anchor` (an item or a window with a QML engine) offering what the
    // manager found; deletes itself once closed. Null, with a warning, without an engine.
    static QObject* openOver(QObject* anchor, update::AndroidUpdateManager& manager);
    // How the app exits after the hand-over: BackgroundProcess::quit() by default.
    static void setApplicationExit(std::function<void()> exit);

    QString title() const;
    const QString& viewState() const { return m_viewState; }
    QString updateDescription() const;
    const QString& getUpdateTxt() const { return m_getUpdateTxt; }
    const QString& perDisplay() const { return m_perDisplay; }
    const QString& rateText() const { return m_rateText; }
    double barWidth() const { return m_barWidth; }
    double trackWidth() const { return m_trackWidth; }
    void setTrackWidth(double width);
    bool isDownloaded() const { return m_isDownloaded; }
    const QString& appName() const { return _appName; }
    void setAppName(const QString& name);
    const QString& updateFileName() const { return _updateFileName; }
    const QString& updateFileURL() const { return _updateFileURL; }
    void setUpdateFileURL(const QString& url) { _updateFileURL = url; }
    qint64 bytesToBeLoaded() const { return _bytesToBeLoaded; }
    void setBytesToBeLoaded(qint64 bytes) { _bytesToBeLoaded = bytes; }
    void setVersions(const QString& newVersion, const QString& installedVersion);
    void setPackageSha256(const QString& sha256) { m_sha256 = sha256; }
    bool isTransferRunning() const;
    // Where the package is (or will be).
    QString packagePath() const;

    Q_INVOKABLE void clickHandler(const QString& id);
    // The view has closed: a running download stops and what it fetched is deleted.
    Q_INVOKABLE void removed();

    void OkHandler();
    void LaunchHandler();
    void InstallHandler();

signals:
    void viewStateChanged();
    void descriptionChanged();
    void getUpdateTxtChanged();
    void progressChanged();
    void isDownloadedChanged();
    void closeRequested();

private:
    void setViewState(const QString& state);
    void setGetUpdateTxt(const QString& text);
    void downloadUpdate();
    void onDownloadProgress(qint64 loaded, qint64 total);
    void onDownloadComplete();
    void onDownloadFailed(const QString& message);
    void launchUpdate();
    void stopTransfer();

    QString m_viewState = ASK_UPDATE;
    QString _appName;
    QString _updateFileName;
    QString _updateFileURL;
    qint64 _bytesToBeLoaded = DEFAULT_BYTES_TO_BE_LOADED;
    QString m_newVersion;
    QString m_installedVersion;
    QString m_sha256;
    QString m_getUpdateTxt;
    QString m_perDisplay = QStringLiteral("0 %");
    QString m_rateText;
    double m_barWidth = 0;
    double m_trackWidth = 0;
    bool m_isDownloaded = false;
    bool m_launched = false;
    TransferRate m_rate;
    std::unique_ptr<update::UpdatePackageDownload> m_download;
};

} // namespace varn::ui
