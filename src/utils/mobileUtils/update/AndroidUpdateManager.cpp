/*
 * Runs one update check as a chain: init() settles the address, loadUpdateXML() sends the request,
 * loadedHandler() takes the answer and checkExistanceOfUpdate() decides whether a package is
 * offered. A path that breaks the chain goes through end(), which keeps the message, logs it and
 * emits checkEnded. The pending request m_request doubles as the "running" mark, so it is cleared
 * before a result is reported; otherwise a slot that answers checkEnded with a new init() would be
 * turned away.
 */
#include "utils/mobileUtils/update/AndroidUpdateManager.h"

#include "downloadManager/FileNameRules.h"
#include "platform/HttpRequest.h"
#include "platform/LogMasking.h"
#include "platform/Settings.h"
#include "platform/VarnError.h"
#include "utils/mobileUtils/update/UpdateAddress.h"
#include "utils/mobileUtils/update/UpdateDocument.h"
#include "utils/mobileUtils/update/UpdateVersion.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <exception>

namespace varn::update {

Q_LOGGING_CATEGORY(lcUpdate, "varn.update")

namespace {

// The addresses this code puts into its messages pass through here first, since those messages
// reach the log and the receivers of checkEnded.
QString masked(const QString& url) {
    return platform::maskUrlCredentials(url);
}

} // namespace

AndroidUpdateManager::AndroidUpdateManager() = default;

// A check still running is dropped silently: its request is detached and checkEnded is not emitted
// for it.
AndroidUpdateManager::~AndroidUpdateManager() {
    removeXMLListeners();
}

QString AndroidUpdateManager::applicationName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("VARN") : name;
}

QString AndroidUpdateManager::applicationVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(VARN_VERSION) : version;
}

// _appName is filled by checkExistanceOfUpdate(); before that, only ".apk" goes into sanitize().
QString AndroidUpdateManager::packageFileName() const {
    return FileNameRules::sanitize(_appName + QStringLiteral(".apk"));
}

void AndroidUpdateManager::init(QObject* display, const QString& updateXml) {
    // A second request would overwrite m_request, and the first one's completion would then read
    // the wrong body.
    if (isChecking()) {
        qCInfo(lcUpdate) << "an update check is running already";
        return;
    }
    try {
        _display = display;
        // Only the pointer is forgotten; a pop-up left from an earlier check is not closed here.
        _updaterPopup = nullptr;
        const QString address = readUpdaterXml(updateXml);
        if (!address.isEmpty())
            loadUpdateXML(address);
    } catch (const std::exception& e) {
        // loadUpdateXML() may throw after it has set m_request; left in place, it would make
        // isChecking() stay true and every later init() be ignored.
        removeXMLListeners();
        end(Outcome::Skipped, QStringLiteral("the update check failed: %1").arg(e.what()));
    } catch (...) {
        removeXMLListeners();
        end(Outcome::Skipped, QStringLiteral("the update check failed"));
    }
}

// The address to fetch, or empty when the check ends here (end() has been called).
QString AndroidUpdateManager::readUpdaterXml(const QString& updateXml) {
    // Trimmed, so a setting made of blanks counts as not set and the descriptor's url is used.
    const QString configured = platform::Settings().updateAddress().trimmed();
    QString descriptorProblem;
    try {
        _updateXml = UpdateDescriptor::read(updateXml);
    } catch (const VarnError& e) {
        // The path is kept for the messages and the url stays empty. Exceptions of other types go
        // on to the handlers in init().
        _updateXml = UpdateDescriptor{UpdateDescriptor::resolve(updateXml), {}};
        descriptorProblem = e.message();
    }
    // A bad descriptor ends the check only when its url would be needed. With UPDATE_URL set, the
    // problem is merely logged below and the check goes on.
    if (configured.isEmpty() && !descriptorProblem.isEmpty()) {
        end(Outcome::Skipped, descriptorProblem + QStringLiteral("; the update check is skipped"));
        return {};
    }
    if (!descriptorProblem.isEmpty())
        qCWarning(lcUpdate).noquote() << descriptorProblem;
    const QString address = configured.isEmpty() ? _updateXml.url : configured;
    const QString origin = configured.isEmpty()
                               ? QStringLiteral("the url of %1").arg(_updateXml.path)
                               : QStringLiteral("the setting UPDATE_URL");
    // Only a descriptor that was read without a problem and has an empty url gets here, which is
    // why this is Off and not Skipped.
    if (address.isEmpty()) {
        end(Outcome::Off,
            QStringLiteral("no update address is configured (%1 is empty and UPDATE_URL is not "
                           "set); the update check is skipped")
                .arg(origin));
        return {};
    }
    if (!UpdateAddress::isHttps(address)) {
        end(Outcome::Skipped, QStringLiteral("the update address %1 (%2) is not an https "
                                             "address; the update check is skipped")
                                  .arg(masked(address), origin));
        return {};
    }
    return address;
}

void AndroidUpdateManager::loadUpdateXML(const QString& address) {
    platform::HttpRequestOptions options;
    // Requested as given, never decoded (the HTTP layer only escapes what may not stand raw).
    options.url = UpdateAddress::withCacheBuster(address);
    options.protocols = "https";
    // One byte over the limit is kept, so that parse() sees a document that is too large as one.
    options.memoryLimit = UpdateDocument::MAX_BYTES + 1;
    // Reset so that an answer without a reported status counts as 0 and is refused, instead of
    // inheriting the status of the previous check.
    m_status = 0;
    m_request = new platform::HttpRequest(options, this);
    connect(m_request, &platform::HttpRequest::responseStatus, this,
            [this](const platform::HttpResponse& response) { m_status = response.code; });
    connect(m_request, &platform::HttpRequest::completed, this,
            &AndroidUpdateManager::loadedHandler);
    connect(
        m_request, &platform::HttpRequest::failed, this,
        [this](const platform::HttpFailure& failure) {
            removeXMLListeners();
            end(Outcome::Skipped,
                QStringLiteral("the update document cannot be fetched: %1").arg(failure.message));
        });
    qCDebug(lcUpdate).noquote() << "fetching the update document" << masked(options.url);
    // Started after the connections are made, so no signal of the request can be missed.
    m_request->start();
}

void AndroidUpdateManager::loadedHandler() {
    // Body and status are taken before removeXMLListeners() gives the request up.
    const QByteArray body = m_request ? m_request->body() : QByteArray();
    const int status = m_status;
    removeXMLListeners();
    try {
        // A 204 passes here and leaves the body for parse() to judge; a 304, or a status still at
        // 0, ends the check.
        if (status < 200 || status > 299) {
            end(Outcome::Skipped,
                QStringLiteral("the update document answered HTTP %1; no update is offered")
                    .arg(status));
            return;
        }
        checkExistanceOfUpdate(UpdateDocument::parse(body));
    } catch (const std::exception& e) {
        end(Outcome::Skipped, QStringLiteral("%1; no update is offered").arg(e.what()));
    } catch (...) {
        end(Outcome::Skipped, QStringLiteral("the update document cannot be read"));
    }
}

// The fields are filled before the tests, so the accessors show what the document said even when
// nothing is offered; only the outcome Offered means that it passed. The version is tested first:
// an installed 1.4 and a document naming 1.4 end as UpToDate, even if the package address is not
// https.
void AndroidUpdateManager::checkExistanceOfUpdate(const UpdateDocument& document) {
    _appName = applicationName();
    _appInstalledVersion = applicationVersion();
    _appNewVersion = document.versionNumber;
    _updateFileURL = document.url;
    // Lower case is also the form in which PackageChecksum gives its digest; empty means the
    // document carries no checksum.
    m_sha256 = document.sha256.value_or(QString()).toLower();
    const std::optional<int> order = UpdateVersion::compare(_appNewVersion, _appInstalledVersion);
    if (!order) {
        end(Outcome::Skipped, QStringLiteral("cannot compare the versions \"%1\" (the update "
                                             "document) and \"%2\" (installed); no update is "
                                             "offered")
                                  .arg(_appNewVersion, _appInstalledVersion));
        return;
    }
    // A negative order, an installed version newer than the published one, counts as up to date
    // too.
    if (*order <= 0) {
        end(Outcome::UpToDate, QStringLiteral("%1 %2 is up to date (the newest release is %3)")
                                   .arg(_appName, _appInstalledVersion, _appNewVersion));
        return;
    }
    if (!UpdateAddress::isHttps(_updateFileURL)) {
        end(Outcome::Skipped, QStringLiteral("the package address \"%1\" of the update document "
                                             "is not an https address; no update is offered")
                                  .arg(masked(_updateFileURL)));
        return;
    }
    // The checksum is optional, but one that is given must be well formed.
    if (document.sha256 && !UpdateDocument::isValidSha256(*document.sha256)) {
        end(Outcome::Skipped, QStringLiteral("the sha256 of the update document is not 64 "
                                             "hexadecimal digits; no update is offered"));
        return;
    }
    askAppFileDownload();
}

void AndroidUpdateManager::askAppFileDownload() {
    // The QPointer turns null when the window is destroyed while the document is being fetched.
    if (!_display) {
        end(Outcome::Skipped, QStringLiteral("%1 %2 is available, but the window to offer it "
                                             "in is gone")
                                  .arg(_appName, _appNewVersion));
        return;
    }
    // Emitted before end(), so a directly connected slot has already handled the pop-up when
    // checkEnded reports Offered.
    emit updaterPopupRequested(_display);
    end(Outcome::Offered, QStringLiteral("%1 %2 is available (installed: %3)")
                              .arg(_appName, _appNewVersion, _appInstalledVersion));
}

void AndroidUpdateManager::removeXMLListeners() {
    if (!m_request)
        return;
    // Disconnected first, so that close() cannot call back into the handlers here. The deletion is
    // deferred because this also runs inside the request's own completed and failed signals, where
    // deleting the sender at once would pull it away in mid-emission.
    m_request->disconnect(this);
    m_request->close();
    m_request->deleteLater();
    m_request = nullptr;
}

void AndroidUpdateManager::end(Outcome outcome, const QString& message) {
    // Stored before the signal, so lastMessage() already agrees with what a slot receives.
    m_lastMessage = message;
    if (outcome == Outcome::Skipped)
        qCWarning(lcUpdate).noquote() << message;
    else
        qCInfo(lcUpdate).noquote() << message;
    emit checkEnded(outcome, message);
}

} // namespace varn::update
