/*
 * Runs the update pop-up from the check to the handover of the package. checkForUpdate() connects
 * to the manager and starts its check; when the manager asks for a pop-up, openOver() builds the
 * view and fills its controller. OkHandler() then starts the download, whose signals move the bar
 * and the text, and LaunchHandler() passes the finished package on and ends the app. The download
 * object is kept after it has finished, because it holds the identity that LaunchHandler() tests.
 */
#include "utils/mobileUtils/view/updaterPopup.h"

#include "component/popup/PopupOpener.h"
#include "downloadManager/FileNameRules.h"
#include "platform/NotifyingProperty.h"
#include "platform/Paths.h"
#include "session/TransferText.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/mobileUtils/Intents.h"
#include "utils/mobileUtils/update/AndroidUpdateManager.h"
#include "utils/mobileUtils/update/UpdatePackageDownload.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <exception>

namespace varn::ui {

using update::AndroidUpdateManager;
using vo::orvaneVARNConstants;

namespace {

// Returned by reference, so that setApplicationExit() can replace the function for the whole
// process. The default quits through BackgroundProcess when there is one.
std::function<void()>& applicationExit() {
    static std::function<void()> exit = [] {
        if (BackgroundProcess::exists())
            BackgroundProcess::instance().quit();
        else
            QCoreApplication::quit();
    };
    return exit;
}

// Rounds up: 41.2 gives "42 %", and 99.1 already shows "100 %".
QString percentText(double percent) {
    return QString::number(static_cast<qint64>(std::ceil(percent))) + QStringLiteral(" %");
}

} // namespace

updaterPopup::updaterPopup(QObject* parent) : QObject(parent) {}

updaterPopup::~updaterPopup() {
    stopTransfer();
}

void updaterPopup::checkForUpdate(QObject* anchor) {
    try {
        AndroidUpdateManager& manager = AndroidUpdateManager::instance();
        // Attached before init(), so that a request raised during the check finds its listener.
        attach(manager);
        manager.init(anchor, vo::orvaneVo::updateXml);
    } catch (const std::exception& e) {
        // The failure ends here: the caller is not told, and the app runs on without an update
        // check.
        qWarning() << "the update check cannot start:" << e.what();
    }
}

void updaterPopup::attach(AndroidUpdateManager& manager) {
    static const char* const attached = "varnUpdaterPopupAttached";
    // The mark sits on the manager itself, so repeated checks, from whatever place, add no further
    // connection.
    if (manager.property(attached).toBool())
        return;
    manager.setProperty(attached, true);
    // The manager is also the context object, so the connection ends with it and the captured
    // reference cannot outlive it.
    QObject::connect(&manager, &AndroidUpdateManager::updaterPopupRequested, &manager,
                     [&manager](QObject* anchor) {
                         if (!manager.updaterPopup())
                             openOver(anchor, manager);
                     });
}

QObject* updaterPopup::openOver(QObject* anchor, AndroidUpdateManager& manager) {
    QObject* view = makePopupOver(anchor, QML_URL, "update pop-up");
    if (view == nullptr)
        return nullptr;
    auto* controller = view->property("controller").value<updaterPopup*>();
    controller->setAppName(manager.appName());
    controller->setUpdateFileURL(manager.updateFileURL());
    controller->setVersions(manager.newVersion(), manager.installedVersion());
    controller->setPackageSha256(manager.packageSha256());
    // Recorded before open(), so that another request in the meantime finds this pop-up and opens
    // no second one.
    manager.setUpdaterPopup(view);
    QMetaObject::invokeMethod(view, "open");
    return view;
}

void updaterPopup::setApplicationExit(std::function<void()> exit) {
    applicationExit() = std::move(exit);
}

QString updaterPopup::title() const {
    return orvaneVARNConstants::UPDATE_POPUP_TITLE;
}

QString updaterPopup::updateDescription() const {
    return orvaneVARNConstants::UPDATE_DESCRIPTION_MSG.arg(_appName, m_newVersion,
                                                           m_installedVersion);
}

void updaterPopup::setAppName(const QString& name) {
    _appName = name;
    // The download and packagePath() both use this name, so it must not change once a download has
    // begun.
    _updateFileName = FileNameRules::sanitize(name + QStringLiteral(".apk"));
    emit descriptionChanged();
}

void updaterPopup::setVersions(const QString& newVersion, const QString& installedVersion) {
    m_newVersion = newVersion;
    m_installedVersion = installedVersion;
    emit descriptionChanged();
}

void updaterPopup::setTrackWidth(double width) {
    if (width == m_trackWidth)
        return;
    m_trackWidth = width;
    // A finished bar stays full at the new width. During a download the bar adapts with the next
    // progress report.
    if (m_isDownloaded)
        m_barWidth = width;
    emit progressChanged();
}

bool updaterPopup::isTransferRunning() const {
    return m_download && m_download->isRunning();
}

// Has to give the same path as UpdatePackageDownload::packagePath(), since that one is checked and
// this one is handed over.
QString updaterPopup::packagePath() const {
    return QDir(platform::Paths::documentsDir()).filePath(_updateFileName);
}

void updaterPopup::clickHandler(const QString& id) {
    if (id == DOWNLOAD_BUTTON)
        OkHandler();
    else if (id == LAUNCH_BUTTON)
        LaunchHandler();
    else if (id == INSTALL_BUTTON)
        InstallHandler();
    else if (id == LATER_BUTTON || id == GET_CLOSE_BUTTON || id == CLOSE_BUTTON)
        emit closeRequested();
}

void updaterPopup::removed() {
    stopTransfer();
}

void updaterPopup::OkHandler() {
    // The state moves on before the download starts, so a second press does nothing.
    if (m_viewState != ASK_UPDATE)
        return;
    setViewState(GET_UPDATE);
    downloadUpdate();
}

void updaterPopup::LaunchHandler() {
    // The second test stops another handover while one is under way or has succeeded.
    if (!m_isDownloaded || m_launched)
        return;
    // Asked right before the handover. If the package has changed, m_isDownloaded goes back to
    // false and further presses return at the test above.
    if (!m_download || !m_download->isPackageIntact()) {
        m_isDownloaded = false;
        emit isDownloadedChanged();
        setGetUpdateTxt(orvaneVARNConstants::UPDATE_CHANGED_ERROR_MSG);
        return;
    }
    setViewState(LAUNCH_UPDATE);
    launchUpdate();
}

void updaterPopup::InstallHandler() {
    emit closeRequested();
}

void updaterPopup::setViewState(const QString& state) {
    platform::assignProperty(this, m_viewState, state, &updaterPopup::viewStateChanged);
}

void updaterPopup::setGetUpdateTxt(const QString& text) {
    platform::assignProperty(this, m_getUpdateTxt, text, &updaterPopup::getUpdateTxtChanged);
}

void updaterPopup::downloadUpdate() {
    // An earlier download is cancelled first, so that two never write to the same name.
    stopTransfer();
    m_download =
        std::make_unique<update::UpdatePackageDownload>(_updateFileURL, _updateFileName, m_sha256);
    update::UpdatePackageDownload* d = m_download.get();
    connect(d, &update::UpdatePackageDownload::progressed, this, &updaterPopup::onDownloadProgress);
    connect(d, &update::UpdatePackageDownload::retrying, this, [this](int attempt, int limit) {
        setGetUpdateTxt(orvaneVARNConstants::UPDATE_RETRYING_MSG.arg(attempt).arg(limit));
    });
    connect(d, &update::UpdatePackageDownload::verifying, this, [this] {
        m_barWidth = m_trackWidth;
        m_perDisplay = percentText(100);
        m_rateText.clear();
        emit progressChanged();
        setGetUpdateTxt(orvaneVARNConstants::UPDATE_VERIFYING_MSG);
    });
    connect(d, &update::UpdatePackageDownload::finished, this, &updaterPopup::onDownloadComplete);
    connect(d, &update::UpdatePackageDownload::failed, this, &updaterPopup::onDownloadFailed);
    setGetUpdateTxt(orvaneVARNConstants::UPDATE_DOWNLOADING_MSG.arg(_updateFileName));
    // Starts empty, so that samples of an earlier download do not distort the speed.
    m_rate = TransferRate();
    // Comes last: for an address that is not https, start() emits failed before it returns, and
    // the downloading text would otherwise replace that message.
    d->start();
}

// The bar follows the share received; without a length the assumed size stands in, and a
// larger package may carry the label past 100 % until the end sets it to 100 %.
void updaterPopup::onDownloadProgress(qint64 loaded, qint64 total) {
    const double whole = total > 0 ? double(total) : double(_bytesToBeLoaded);
    const double fraction = whole > 0 ? double(loaded) / whole : 0;
    // The width is rounded up to whole units and the label follows it: 333 of 1000 bytes on a
    // track of 200 give 66.6, so 67, and 67 / 200 is 33.5 %, shown as "34 %". Without a track
    // width the label uses the plain share.
    const double width = std::ceil(fraction * m_trackWidth);
    if (!std::isfinite(width))
        return;
    m_barWidth = width;
    m_perDisplay = percentText(m_trackWidth > 0 ? width / m_trackWidth * 100 : fraction * 100);
    m_rate.sample(loaded);
    // A negative result means that no time can be given, and the text then ends after the speed.
    const qint64 left = m_rate.secondsLeft(loaded, total);
    m_rateText =
        formatBytes(m_rate.bytesPerSecond()) + QStringLiteral("/s") +
        (left >= 0 ? QStringLiteral(" \u00b7 ") + formatDuration(left) + QStringLiteral(" left")
                   : QString());
    emit progressChanged();
}

void updaterPopup::onDownloadComplete() {
    // Set outright, because the last progress report may have stopped short of the end or, with an
    // assumed size, gone past it.
    m_barWidth = m_trackWidth;
    m_perDisplay = percentText(100);
    m_rateText.clear();
    emit progressChanged();
    setGetUpdateTxt(orvaneVARNConstants::UPDATE_READY_MSG.arg(_updateFileName));
    m_isDownloaded = true;
    emit isDownloadedChanged();
}

void updaterPopup::onDownloadFailed(const QString& message) {
    // Only the speed is cleared: the bar and the percentage stay where the download stopped, and
    // the view state does not change.
    m_rateText.clear();
    emit progressChanged();
    setGetUpdateTxt(message);
}

void updaterPopup::launchUpdate() {
    // Set before the handover, so that a press arriving during it is ignored.
    m_launched = true;
    setGetUpdateTxt(orvaneVARNConstants::UPDATE_LAUNCH_MSG.arg(_updateFileName));
    if (!Intents::current().installPackage(QDir::toNativeSeparators(packagePath()))) {
        // Nothing will install it: the app stays, and the package can be handed over again.
        m_launched = false;
        // m_isDownloaded is still true, so another press goes through LaunchHandler() and its
        // check again.
        setViewState(GET_UPDATE);
        setGetUpdateTxt(orvaneVARNConstants::UPDATE_NOT_TAKEN_MSG.arg(_updateFileName));
        return;
    }
    emit closeRequested();
    // After the pop-up has closed: the quit path lets the other screens save their work.
    QTimer::singleShot(0, qApp, [] {
        // Nothing of the pop-up is captured, as it may be gone by now. If setApplicationExit() was
        // given an empty function, the app is not ended.
        if (applicationExit())
            applicationExit()();
    });
}

void updaterPopup::stopTransfer() {
    if (!m_download)
        return;
    // Disconnected first, so that no signal reaches a controller that may be in its destructor. A
    // package that already has its final name stays on disk, but the identity needed to launch it
    // is lost with the object.
    m_download->disconnect(this);
    m_download->cancel();
    m_download.reset();
}

} // namespace varn::ui
