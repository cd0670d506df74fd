#include "session/DownloadSession.h"

#include "downloadManager/DownloadError.h"
#include "downloadManager/HeldBytesCheck.h"
#include "downloadManager/MultiPartDownload.h"
#include "downloadManager/validateFileFormat.h"
#include "platform/Paths.h"
#include "platform/UrlEncoding.h"
#include "platform/VarnError.h"
#include "session/SavedDownloads.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>

namespace varn {
namespace {

// `why`: the failure that stopped it, if one did.
QString cannotContinueText(const QString& why, qint64 bytes) {
    const QString text = QStringLiteral("the server sends this file only whole and without its "
                                        "size, so the download cannot be continued later: the %1 "
                                        "bytes fetched were deleted")
                             .arg(bytes);
    return why.isEmpty() ? text : why + QStringLiteral("; ") + text;
}

bool keepsWhatWasFetched(FailureKind kind) {
    return kind == FailureKind::NetworkExhausted || kind == FailureKind::DiskFull ||
           kind == FailureKind::Storage;
}

} // namespace

DownloadSession::DownloadSession(QObject* parent) : QObject(parent) {
    static const bool registered = [] {
        qRegisterMetaType<SessionOutcome>();
        return true;
    }();
    Q_UNUSED(registered);
}

DownloadSession::~DownloadSession() = default;

void DownloadSession::startNew(const QString& typedUrl, quint32 parts, const QVariant& queueId) {
    m_url = platform::normalizedUrl(typedUrl);
    m_queueId = queueId;
    m_download = std::make_unique<MultiPartDownload>(m_url, parts, MIN_CHUNK_SIZE);
    m_download->setChecksum(m_checksum);
    connectDownload();
    tagManifest();
    m_download->resume();
}

void DownloadSession::failDamagedRecord(const QString& why) {
    SessionOutcome o = outcome(SessionOutcome::Ending::Failed);
    o.failure = FailureKind::DamagedRecord;
    o.message = QStringLiteral("the saved download cannot be resumed: %1").arg(why);
    end(o);
}

void DownloadSession::startResumed(const db::Record& progressRecord, const QString& typedUrl) {
    m_resumedFrom = progressRecord;
    m_fromRecord = true;
    m_queueId = progressRecord.value(keys::QUEUE_ID);
    try {
        m_saved = savedDownloadOf(progressRecord);
    } catch (const VarnError& e) {
        failDamagedRecord(e.message());
        return;
    }
    if (!typedUrl.isEmpty()) {
        m_saved.uri = platform::normalizedUrl(typedUrl);
        // Another URL of the same file, on the user's word: its server marks its versions in
        // its own way. The size has to agree, and its bytes where the saved ones are.
        m_saved.validator = {};
    }
    if (!m_checksum.isEmpty())
        m_saved.checksum = m_checksum;
    m_url = m_saved.uri;
    m_download =
        std::make_unique<MultiPartDownload>(m_url, m_saved.maxChunks, MIN_CHUNK_SIZE, true);
    m_download->setExpectedSize(m_saved.fileSize());
    m_download->setChecksum(m_saved.checksum);
    connectDownload();
    tagManifest();
    // Claimed at once, not when the probe answers: another process that read the same record
    // finds it in use instead of finding its file gone (finished) and starting over.
    try {
        m_download->claimSaved(m_saved);
    } catch (const DownloadError& e) {
        SessionOutcome o = outcome(SessionOutcome::Ending::Failed);
        o.failure = e.kind();
        o.message = e.message();
        QMetaObject::invokeMethod(
            this, [this, o] { end(o); }, Qt::QueuedConnection);
        return;
    } catch (const VarnError& e) {
        QMetaObject::invokeMethod(
            this, [this, why = e.message()] { failDamagedRecord(why); }, Qt::QueuedConnection);
        return;
    }
    connect(m_download.get(), &MultiPartDownload::streamLive, this,
            typedUrl.isEmpty() ? &DownloadSession::onLive : &DownloadSession::onLiveElsewhere);
}

// Another URL, on the user's word, whose server marks its versions in its own way: only its
// bytes can show that it serves the file the saved bytes are of. What it refuses ends the session
// as gone, the record and its bytes as they were (the app then asks for another URL).
void DownloadSession::onLiveElsewhere() {
    auto* check =
        new HeldBytesCheck(m_url, HeldBytesCheck::samplesOf(m_saved), m_saved.fileSize(), this);
    connect(check, &HeldBytesCheck::passed, this, [this, check] {
        check->deleteLater();
        if (!m_finished)
            onLive();
    });
    connect(check, &HeldBytesCheck::refused, this, [this, check](const QString& why) {
        check->deleteLater();
        SessionOutcome o = outcome(SessionOutcome::Ending::Gone);
        o.failure = FailureKind::ChangedFile;
        o.message = why;
        end(o);
    });
    check->start();
}

void DownloadSession::connectDownload() {
    MultiPartDownload* d = m_download.get();
    connect(d, &MultiPartDownload::inert, this, [this] {
        SessionOutcome o = outcome(SessionOutcome::Ending::Failed);
        o.failure = FailureKind::NetworkExhausted;
        o.message =
            QStringLiteral("no active network interface can reach %1").arg(QUrl(m_url).host());
        end(o);
    });
    connect(d, &MultiPartDownload::streamGone, this, &DownloadSession::onGone);
    connect(d, &MultiPartDownload::chunkProgress, this, [this](const ChunkProgressEvent& e) {
        m_rate.sample(e.bytesLoaded);
        emit progressed(e.bytesLoaded, e.bytesTotal, m_rate.bytesPerSecond(),
                        m_rate.secondsLeft(e.bytesLoaded, e.bytesTotal));
    });
    d->setRetryLimit(m_retryLimit);
    connect(d, &MultiPartDownload::retrying, this, &DownloadSession::onRetrying);
    connect(d, &MultiPartDownload::failed, this, &DownloadSession::onFailed);
    connect(d, &MultiPartDownload::complete, this, &DownloadSession::onComplete);
    connect(d, &MultiPartDownload::consolidationStarted, this, &DownloadSession::assembling);
    connect(d, &MultiPartDownload::ready, this,
            [this] { emit started(!m_download->servesRanges()); });
}

// The manifest names the record it would replace, so a crash recovers into that record.
void DownloadSession::tagManifest() {
    QVariantMap tag{{keys::QUEUE_ID, m_queueId}};
    if (m_resumedFrom)
        tag.insert(keys::ID, m_resumedFrom->value(keys::ID));
    m_download->setRecoveryTag(tag);
}

void DownloadSession::onLive() {
    try {
        m_download->exportFromSaved(m_saved);
    } catch (const DownloadError& e) {
        onFailed(e.kind(), e.message());
        return;
    } catch (const VarnError& e) {
        failDamagedRecord(e.message());
        return;
    }
    m_download->resume();
    pointRecordAtCurrentState();
}

// A rebuild may have moved the bytes (an older record's chunk files copied into a part file):
// the record names where they are now at once.
void DownloadSession::pointRecordAtCurrentState() {
    if (m_finished || !m_resumedFrom || m_download->isConsolidating())
        return;
    try {
        storeProgress(m_download->currentState());
    } catch (const VarnError& e) {
        emit notice(QStringLiteral("the saved download could not be updated: %1").arg(e.message()));
    }
}

void DownloadSession::onGone() {
    SessionOutcome o = outcome(SessionOutcome::Ending::Gone);
    o.httpStatus = m_download->probeStatus();
    end(o);
}

// The engine counts the attempts against the limit the session gave it (connectDownload).
void DownloadSession::onRetrying(int part, int attempt, const QString& reason, int delayMs) {
    if (!m_finished)
        emit retrying(part, attempt, m_retryLimit, reason, delayMs);
}

void DownloadSession::onFailed(FailureKind kind, const QString& message) {
    if (m_finished)
        return;
    m_download->pause();
    // The probe's retries used up: nothing was planned, the URL is gone.
    if (kind == FailureKind::NetworkExhausted && !m_download->isDownloadReady()) {
        SessionOutcome o = outcome(SessionOutcome::Ending::Gone);
        o.failure = kind;
        o.message = message;
        end(o);
        return;
    }
    SessionOutcome o = outcome(SessionOutcome::Ending::Failed);
    o.failure = kind;
    o.message = message;
    if (keepsWhatWasFetched(kind) && isStarted() && !isAssembling()) {
        stopAndSave(o);
        return;
    }
    if (kind == FailureKind::ChecksumMismatch)
        discardWrongFile(o);
    end(o);
}

// The bytes are not the file asked for: neither they nor a record naming them are worth
// offering again. A record that cannot be deleted keeps its bytes, so it never names a file
// that is gone.
void DownloadSession::discardWrongFile(SessionOutcome& o) {
    if (!m_resumedFrom) {
        o.message += QStringLiteral("; the file was deleted");
        return;
    }
    try {
        requireDatabase();
        VARNDBManager::instance().deleteProgressData(*m_resumedFrom);
        m_download->dropSaved(false);
        o.message += QStringLiteral("; the file and its saved download were deleted");
    } catch (const VarnError& e) {
        o.message +=
            QStringLiteral("; the saved download could not be deleted: %1").arg(e.message());
    }
}

void DownloadSession::onComplete() {
    if (m_finished)
        return;
    emit settled();
    SessionOutcome o = outcome(SessionOutcome::Ending::Done);
    o.filePath = platform::Paths::documentsDir() + '/' + m_download->filename();
    try {
        recordDone();
    } catch (const VarnError& e) {
        o.historyError = e.message();
    }
    end(o);
}

// As the download view does: a history record, and a resumed download's progress record goes
// (its queue entry marked done first). Throws VarnError.
void DownloadSession::recordDone() {
    requireDatabase();
    VARNDBManager& db = VARNDBManager::instance();
    if (!historyHoldsEarlierFinish())
        db.addDownload(db::Record{{keys::FILE_NAME, m_download->filename()},
                                  {keys::FILE_URL, m_url},
                                  {keys::SUCCESS, 1},
                                  {keys::DATE, QDateTime::currentDateTime()}});
    if (!m_resumedFrom)
        return;
    if (!db::Record::sameValue(m_resumedFrom->value(keys::QUEUE_ID), 0))
        db.setQueueObjectStatus(*m_resumedFrom);
    db.deleteProgressData(*m_resumedFrom);
}

// A process that finished this download and wrote its history row died before the rest of its
// records (the saved record, the crash manifest) went; the file it named was taken over as it
// is. Another row for the same file would list one download twice.
bool DownloadSession::historyHoldsEarlierFinish() const {
    return m_download->wasFinishedBefore() &&
           SavedDownloads::historyLists(m_download->filename(), m_url);
}

// Stores the download as a progress record; a resumed one replaces the record it came from, so
// no stale record is offered again. Throws VarnError.
void DownloadSession::storeProgress(const SavedDownloadRecord& saved) {
    requireDatabase();
    VARNDBManager& db = VARNDBManager::instance();
    if (m_resumedFrom) {
        const db::Record replaced = replacedProgressRecord(*m_resumedFrom, saved);
        db.updateProgress(replaced);
        return;
    }
    db.addProgress(makeProgressRecord(m_queueId, saved));
    // From now on this download is that record: a later save replaces it, a crash recovers
    // into it.
    const db::TableListModel* rows = vo::orvaneVo::instance().dbprogressdata();
    if (rows->count() > 0)
        m_resumedFrom = rows->at(rows->count() - 1);
    tagManifest();
}

bool DownloadSession::saveForLater(OnSaveError onError) {
    if (m_finished)
        return true;
    if (isAssembling())
        return false;
    if (onError == OnSaveError::KeepGoing && isStarted() && isResumable())
        saveOrKeepGoing();
    else
        stopAndSave(outcome(SessionOutcome::Ending::Saved));
    return true;
}

// Ends only once the download is stored: a store that fails (the database not open, not
// writable) leaves the transfer as it was, so the user loses neither the bytes nor the download.
void DownloadSession::saveOrKeepGoing() {
    const bool wasRunning = isRunning();
    m_download->pause();
    try {
        storeProgress(m_download->getObjectToSave());
    } catch (const VarnError& e) {
        if (wasRunning)
            m_download->resume();
        emit saveFailed(e.message());
        return;
    }
    emit settled();
    end(outcome(SessionOutcome::Ending::Saved));
}

// Keeps what was fetched; `o` says why the session stops (a failure, or a request to save).
void DownloadSession::stopAndSave(SessionOutcome o) {
    if (m_download)
        m_download->pause();
    emit settled();
    const bool dueToFailure = o.failure.has_value();
    o.ending = SessionOutcome::Ending::NotSaved;
    if (!isStarted()) {
        o.notSaved = SessionOutcome::NotSavedBecause::NotStarted;
    } else if (!isResumable()) {
        o.notSaved = SessionOutcome::NotSavedBecause::NotResumable;
    } else if (!m_download->canContinueLater()) {
        // Its bytes could only ever be fetched again from the first: they are deleted with the
        // download rather than kept under a record that can never continue.
        o.notSaved = SessionOutcome::NotSavedBecause::CannotContinue;
        o.message = cannotContinueText(o.message, m_download->bytesLoaded());
    } else {
        try {
            storeProgress(m_download->getObjectToSave());
            o.ending = SessionOutcome::Ending::Saved;
        } catch (const VarnError& e) {
            // Nothing new names the bytes: they go with the download, unless an earlier record
            // of it still names them.
            m_download->dropSaved(m_resumedFrom.has_value());
            o.notSaved = SessionOutcome::NotSavedBecause::SaveFailed;
            o.saveError = e.message();
        }
    }
    if (dueToFailure && o.ending == SessionOutcome::Ending::NotSaved &&
        o.notSaved != SessionOutcome::NotSavedBecause::SaveFailed)
        o.ending = SessionOutcome::Ending::Failed;
    end(o);
}

void DownloadSession::giveUp(const QString& message) {
    if (m_finished)
        return;
    if (m_download)
        m_download->pause();
    SessionOutcome o = outcome(SessionOutcome::Ending::Failed);
    o.message = message;
    end(o);
}

void DownloadSession::pause() {
    if (m_download && !m_finished)
        m_download->pause();
}

void DownloadSession::resume() {
    if (m_download && !m_finished)
        m_download->resume();
}

qint64 DownloadSession::bytesLoaded() const {
    return m_download ? m_download->bytesLoaded() : 0;
}

qint64 DownloadSession::bytesTotal() const {
    return m_download ? qint64(m_download->size()) : 0;
}

bool DownloadSession::isStarted() const {
    return m_download && m_download->isDownloadReady();
}

bool DownloadSession::isAssembling() const {
    return m_download && m_download->isConsolidating();
}

bool DownloadSession::isRunning() const {
    return m_download && m_download->isDownloading();
}

bool DownloadSession::isResumable() const {
    return validateFileFormat::isValidResumableFileFormat(m_url);
}

QString DownloadSession::fileName() const {
    return m_download ? m_download->filename() : m_fileName;
}

void DownloadSession::requireDatabase() {
    if (!m_openDatabase)
        return;
    if (const QString error = m_openDatabase(); !error.isEmpty())
        throw VarnError(error);
}

SessionOutcome DownloadSession::outcome(SessionOutcome::Ending ending) const {
    SessionOutcome o;
    o.ending = ending;
    o.resumed = m_fromRecord;
    return o;
}

// The engine's object goes right after (this may run inside one of its signals), or with the
// session: its locks and a part file that no record names are released with it.
void DownloadSession::end(SessionOutcome o) {
    if (m_finished)
        return;
    m_finished = true;
    const bool done = o.ending == SessionOutcome::Ending::Done;
    if (m_download) {
        m_fileName = m_download->filename();
        m_download->disconnect(this);
        // Another session may take the same record at once (a new URL for a gone one).
        if (!done)
            m_download->releaseStorage();
        QMetaObject::invokeMethod(
            this, [this] { m_download.reset(); }, Qt::QueuedConnection);
    }
    // A finished download's manifest and temporary name stay while the listeners write their
    // own records of it (a queue marks its entry): a process killed meanwhile recovers a record
    // that finishes without a byte fetched, and is then listed once.
    const QPointer<DownloadSession> alive(this);
    emit finished(o);
    if (alive && done && m_download)
        m_download->releaseStorage();
}

} // namespace varn
