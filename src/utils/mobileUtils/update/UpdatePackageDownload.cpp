/*
 * Fetches a package through the download engine, checks it and gives it its final name. start()
 * makes the engine and its signals drive the rest: onComplete() lets the engine go and either
 * places the file at once or hands it to PackageChecksum, whose answer arrives in onChecksum().
 * placePackage() then renames the file and announces it. m_written names the file between the
 * engine's end and that rename, and m_identity ties the placed file to the one that was checked.
 * Errors end in fail(), which emits failed, while cancel() emits nothing.
 */
#include "utils/mobileUtils/update/UpdatePackageDownload.h"

#include "downloadManager/CrashManifest.h"
#include "downloadManager/MultiPartDownload.h"
#include "platform/LogMasking.h"
#include "platform/Paths.h"
#include "utils/mobileUtils/update/PackageChecksum.h"
#include "utils/mobileUtils/update/UpdateAddress.h"
#include "vo/orvaneVARNConstants.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varn::update {

using vo::orvaneVARNConstants;

Q_LOGGING_CATEGORY(lcUpdatePackage, "varn.update")

namespace {

constexpr quint32 kMinChunkSize = 64 * 1024;

QString refusalText(int status) {
    // 404 and 410 say that the package is not there, which gets its own message; any other status
    // counts as a refusal.
    const QString reason = status == 404 || status == 410
                               ? orvaneVARNConstants::UPDATE_NO_PACKAGE_MSG.arg(status)
                               : orvaneVARNConstants::UPDATE_REFUSED_MSG.arg(status);
    return orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG + reason;
}

} // namespace

// onChecksum() compares the digests as plain texts, where case counts, so the expected one is
// brought to lower case here.
UpdatePackageDownload::UpdatePackageDownload(const QString& url, const QString& fileName,
                                             const QString& sha256, QObject* parent)
    : QObject(parent), m_url(url.trimmed()), m_fileName(fileName),
      m_sha256(sha256.trimmed().toLower()) {}

// A finished package survives this: placePackage() has cleared m_written by then, so cancel()
// finds no file to remove.
UpdatePackageDownload::~UpdatePackageDownload() {
    cancel();
}

QString UpdatePackageDownload::packagePath() const {
    return QDir(platform::Paths::documentsDir()).filePath(m_fileName);
}

bool UpdatePackageDownload::isPackageIntact() const {
    // The first test matters because two empty optionals compare equal: without it, no recorded
    // identity and no file would together count as intact.
    return m_identity && !m_running && PackageIdentity::ofPath(packagePath()) == m_identity;
}

void UpdatePackageDownload::start() {
    // m_running stays true while the checksum is computed, when m_engine is already null, so a
    // call during that phase does nothing either. After a failure or a finished download both are
    // clear and a new start is possible.
    if (m_running || m_engine)
        return;
    if (!UpdateAddress::isHttps(m_url)) {
        fail(orvaneVARNConstants::UPDATE_NOT_HTTPS_ERROR_MSG);
        return;
    }
    m_running = true;
    // The identity of an earlier package must not vouch for the one about to be fetched.
    m_identity.reset();
    // The address is requested as given, never decoded. No cache-busting query here: the
    // checksum is what guards against a stale copy. Https only, redirects included: the probe
    // and each part (a request of its own, which the server may send elsewhere than the probe)
    // never ask anything in clear.
    m_engine = new MultiPartDownload(m_url, PARTS, kMinChunkSize, false, this, "https");
    m_engine->setRecoveryTag({{CrashManifest::NOT_RECOVERED, true}});
    // Connected before resume(), so that a signal raised at once is not lost.
    connectEngine();
    m_engine->resume();
}

void UpdatePackageDownload::connectEngine() {
    MultiPartDownload* e = m_engine;
    connect(e, &MultiPartDownload::chunkProgress, this, &UpdatePackageDownload::onProgress);
    connect(e, &MultiPartDownload::ready, this, &UpdatePackageDownload::onReady);
    connect(e, &MultiPartDownload::streamGone, this, &UpdatePackageDownload::onGone);
    connect(e, &MultiPartDownload::failed, this, &UpdatePackageDownload::onEngineFailed);
    e->setRetryLimit(RETRY_LIMIT);
    connect(e, &MultiPartDownload::retrying, this,
            [this](int part, int attempt, const QString&, int) { onRetrying(part, attempt); });
    connect(e, &MultiPartDownload::inert, this, [this] {
        fail(orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG +
             orvaneVARNConstants::UPDATE_NO_NETWORK_MSG);
    });
    connect(e, &MultiPartDownload::complete, this, &UpdatePackageDownload::onComplete);
}

void UpdatePackageDownload::onProgress(const ChunkProgressEvent& event) {
    emit progressed(event.bytesLoaded, event.bytesTotal);
}

// The first answer tells where the package really comes from: a redirect may have left https.
void UpdatePackageDownload::onReady() {
    if (!UpdateAddress::isHttps(m_engine->finalUri())) {
        qCWarning(lcUpdatePackage).noquote()
            << "the update package was redirected to"
            << platform::maskUrlCredentials(m_engine->finalUri()) << "; stopped";
        fail(orvaneVARNConstants::UPDATE_NOT_HTTPS_ERROR_MSG);
    }
}

void UpdatePackageDownload::onGone() {
    // Read before fail(), which lets the engine go. A status of 0 is taken as no answer from the
    // server and gives the connection message alone.
    const int status = m_engine->probeStatus();
    fail(status == 0 ? orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG : refusalText(status),
         status);
}

void UpdatePackageDownload::onEngineFailed(FailureKind kind, const QString& message) {
    // The retries used up (the engine counts them against RETRY_LIMIT): no connection to be had.
    if (kind == FailureKind::NetworkExhausted) {
        fail(orvaneVARNConstants::UPDATE_CONNECTION_ERROR_MSG + message);
        return;
    }
    fail(orvaneVARNConstants::UPDATE_IO_ERROR_MSG + QString::number(static_cast<int>(kind)) +
         QStringLiteral(": ") + message);
}

void UpdatePackageDownload::onRetrying(int, int attempt) {
    emit retrying(attempt, RETRY_LIMIT);
}

void UpdatePackageDownload::onComplete() {
    // The engine's name for its finished file may differ from m_fileName, which is why
    // placePackage() renames it. It has to be read before m_engine is cleared.
    m_written = QDir(platform::Paths::documentsDir()).filePath(m_engine->filename());
    // Done by hand and not with dropEngine(), which would also call releaseStorage(): the finished
    // file is now this object's to keep or delete, through m_written.
    m_engine->disconnect(this);
    m_engine->deleteLater(); // safe inside its own signal
    m_engine = nullptr;
    // Without a digest there is nothing to compare. The identity taken here only lets later steps
    // notice that the file was replaced or written to after this point.
    if (m_sha256.isEmpty()) {
        m_identity = PackageIdentity::ofPath(m_written); // what the engine has just made
        placePackage(m_written);
        return;
    }
    emit verifying();
    m_checksum = new PackageChecksum(this);
    connect(m_checksum, &PackageChecksum::computed, this, &UpdatePackageDownload::onChecksum);
    m_checksum->start(m_written);
}

void UpdatePackageDownload::onChecksum(const QString& digest, const QString& error) {
    // Taken from the checksum object and not by a new look at the path, so that a file put there
    // in the meantime does not pass for the checked one. It must be read before the object is let
    // go.
    m_identity = m_checksum->identity();
    m_checksum->deleteLater();
    m_checksum = nullptr;
    // A file that could not be read through is treated like one with a wrong digest: both are
    // deleted, and only the message differs.
    if (!error.isEmpty() || digest != m_sha256) {
        qCWarning(lcUpdatePackage).noquote()
            << "the update package" << m_written << "was deleted:"
            << (error.isEmpty() ? QStringLiteral("its SHA-256 is %1, the document says %2")
                                      .arg(digest, m_sha256)
                                : error);
        // All traces are cleared before fail() emits, so a listener that starts again at once
        // meets no state of this package.
        QFile::remove(m_written);
        m_written.clear();
        m_identity.reset();
        fail(error.isEmpty() ? orvaneVARNConstants::UPDATE_CHECKSUM_ERROR_MSG
                             : orvaneVARNConstants::UPDATE_IO_ERROR_MSG + error);
        return;
    }
    placePackage(m_written);
}

// rename() replaces an older package of the final name in one step.
void UpdatePackageDownload::placePackage(const QString& written) {
    const QString target = packagePath();
    // When the engine already used the final name, there is nothing to rename and only the
    // identity test below remains.
    if (written != target && std::rename(QFile::encodeName(written).constData(),
                                         QFile::encodeName(target).constData()) != 0) {
        // The error text is taken before QFile::remove(), which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(written);
        m_written.clear();
        m_identity.reset();
        fail(orvaneVARNConstants::UPDATE_IO_ERROR_MSG +
             QStringLiteral("cannot name the package %1: %2").arg(target, why));
        return;
    }
    // From here on the file bears its final name, and a later cancel() must not delete it.
    m_written.clear();
    // The name is taken by path: another file may have taken it since the check.
    if (!m_identity || PackageIdentity::ofPath(target) != m_identity) {
        QFile::remove(target);
        m_identity.reset();
        fail(orvaneVARNConstants::UPDATE_CHANGED_ERROR_MSG);
        return;
    }
    // Cleared before the signal, because isPackageIntact() answers false while m_running is set
    // and a listener may ask it straight away.
    m_running = false;
    emit finished(target);
}

void UpdatePackageDownload::fail(const QString& message, int httpStatus) {
    // The engine and the running flag are cleared before failed is emitted, so a listener may call
    // start() again from its slot.
    dropEngine();
    m_running = false;
    qCInfo(lcUpdatePackage).noquote() << "the update package download failed:" << message;
    emit failed(message, httpStatus);
}

void UpdatePackageDownload::dropEngine() {
    if (!m_engine)
        return;
    // Disconnected first, so that nothing the engine still emits while it is taken down reaches
    // this object.
    m_engine->disconnect(this);
    m_engine->releaseStorage(); // deletes the part file: no record names it
    // Deferred because fail() is called from the engine's own signals, and an object must not be
    // destroyed while it is emitting.
    m_engine->deleteLater();
    m_engine = nullptr;
}

void UpdatePackageDownload::cancel() {
    m_running = false;
    dropEngine();
    if (m_checksum) {
        m_checksum->disconnect(this);
        delete m_checksum; // stops and waits for its thread
        m_checksum = nullptr;
    }
    // Comes after the checksum's thread has ended, so the file is no longer being read when it is
    // deleted.
    if (!m_written.isEmpty()) {
        QFile::remove(m_written); // complete but never checked
        m_written.clear();
    }
}

} // namespace varn::update
