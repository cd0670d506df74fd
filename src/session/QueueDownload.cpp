#include "session/QueueDownload.h"

#include "downloadManager/PercentDecoding.h"
#include "downloadManager/SavedRecordKeys.h"
#include "downloadManager/validateFileFormat.h"
#include "platform/NotifyingProperty.h"
#include "platform/VarnError.h"
#include "session/DownloadSession.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/dataBaseManager.h"
#include "vo/ErrorDetails.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcQueueDownload, "QueueDownload")

using Texts = vo::orvaneVARNConstants;
using Ending = SessionOutcome::Ending;

QString goneText(const SessionOutcome& o) {
    if (!o.message.isEmpty())
        return o.message;
    return o.httpStatus > 0
               ? QStringLiteral("the URL does not serve a file (HTTP %1)").arg(o.httpStatus)
               : QStringLiteral("the URL does not serve a file");
}

// Why an entry that ended without its file was not finished, in words for the screen.
QString failureText(const SessionOutcome& o) {
    switch (o.ending) {
    case Ending::Gone:
        return goneText(o);
    case Ending::Saved:
        return o.message.isEmpty() ? QStringLiteral("saved for later")
                                   : o.message + QStringLiteral("; saved for later");
    case Ending::NotSaved:
        if (o.notSaved == SessionOutcome::NotSavedBecause::SaveFailed)
            return QStringLiteral("it could not be saved: %1").arg(o.saveError);
        if (o.notSaved == SessionOutcome::NotSavedBecause::NotResumable)
            return QStringLiteral("stopped; a .rar download cannot be saved, so its bytes were "
                                  "not kept");
        return o.message.isEmpty() ? QStringLiteral("it did not start") : o.message;
    default:
        return o.message;
    }
}

} // namespace

QueueDownload::QueueDownload() = default;

QueueDownload::~QueueDownload() {
    if (m_dl)
        m_dl->disconnect(this);
}

void QueueDownload::setData(const db::Record& entry) {
    m_data.append(entry);
}

void QueueDownload::init() {
    if (m_progress)
        return;
    if (!m_lock.tryTake(m_queueId)) {
        m_refusedInUse = true;
        emit queueInUse();
        return;
    }
    m_refusedInUse = false;
    m_reachedEnd = false;
    takeStoredMarks();
    m_currentCount = 0;
    m_stopping = false;
    startEntry();
}

void QueueDownload::setCurrentCount(int count) {
    if (count == m_currentCount)
        return;
    const int old = m_currentCount;
    m_currentCount = count;
    emit currentCountChanged(old, count);
}

void QueueDownload::pause() {
    if (!m_dl || m_dl->isFinished())
        return;
    setPaused(true);
    m_dl->pause();
}

void QueueDownload::resume() {
    if (!m_dl || m_dl->isFinished())
        return;
    setPaused(false);
    m_dl->resume();
}

bool QueueDownload::saveForLatter() {
    if (!m_progress)
        return false;
    m_stopping = true;
    if (!m_dl || m_dl->isFinished()) {
        newFileInfo(QString());
        report(Texts::DOWNLOAD_QUEUE_SAVE_ERROR, QStringLiteral("there is no download to save yet"),
               true);
        endRun();
        return false;
    }
    if (m_dl->isAssembling())
        return true; // it ends Done by itself; the run ends after recording it
    const bool started = m_dl->isStarted();
    m_dl->saveForLater();
    return started;
}

void QueueDownload::stop() {
    if (!m_progress)
        return;
    m_stopping = true;
    if (!m_dl || m_dl->isFinished()) {
        endRun();
        return;
    }
    if (m_dl->isAssembling())
        return;
    if (m_dl->isStarted())
        m_dl->saveForLater();
    else
        m_dl->giveUp(QStringLiteral("stopped before it started"));
}

void QueueDownload::reset() {
    setCurrentCount(0);
    m_data.clear();
    m_reprocess = false;
    m_refusedInUse = false;
}

// Another process may have run this queue up to a moment ago: an entry its record marks done is
// done here too (matched by position and URL), and is skipped. An entry done here stays done:
// its file is there. A record that cannot be read leaves the marks as the front end had them
// (the run's writes would fail too, and say so).
void QueueDownload::takeStoredMarks() {
    if (m_reprocess)
        return;
    std::optional<db::Record> stored;
    try {
        stored = db::dataBaseManager::instance().readRow(VARNDBManager::DOWNLOAD_QUE_TABLE_INDEX,
                                                         m_queueId);
    } catch (const VarnError& e) {
        qCWarning(lcQueueDownload).noquote()
            << "the queue record could not be read again:" << e.message();
        return;
    }
    const auto running = vo::orvaneVo::instance().executingQueueElement();
    if (!stored || !running ||
        !db::Record::sameValue(running->value(vo::QueueRecord::ID), m_queueId))
        return;
    try {
        const QList<db::Record> now = vo::QueueRecord::entries(*stored);
        const QList<db::Record> ours = vo::QueueRecord::entries(*running);
        for (qsizetype at = 0; at < qMin(now.size(), ours.size()); ++at) {
            if (vo::QueueEntry::success(now[at]) &&
                vo::QueueEntry::url(now[at]) == vo::QueueEntry::url(ours[at]))
                vo::QueueEntry::setSuccess(ours[at], true);
        }
    } catch (const VarnError& e) {
        qCWarning(lcQueueDownload).noquote() << "the stored queue is damaged:" << e.message();
    }
}

// Another process may have changed the store since the last entry (saved an entry for this
// queue, marked one done, removed the queue): the run goes on from what is stored now. Cheap
// while nothing changed. False when the queue is no longer stored.
bool QueueDownload::followStore() {
    try {
        if (!VARNDBManager::instance().refresh())
            return true;
    } catch (const VarnError& e) {
        qCWarning(lcQueueDownload).noquote() << "the store could not be read again:" << e.message();
        return true;
    }
    takeStoredMarks();
    return queueIsStored();
}

bool QueueDownload::queueIsStored() const {
    const db::TableListModel* queues = vo::orvaneVo::instance().dbdownloadqueuedata();
    for (int i = 0; queues && i < queues->count(); ++i) {
        if (db::Record::sameValue(queues->at(i).value(vo::QueueRecord::ID), m_queueId))
            return true;
    }
    return false;
}

// Nothing more of a queue that was removed is downloaded; what this run finished stays.
void QueueDownload::endRemoved() {
    emit entryNotice(m_entryAt, QStringLiteral("The queue was removed by another program; the "
                                               "run stops here."));
    endRun();
}

void QueueDownload::setProgress(bool value) {
    platform::assignProperty(this, m_progress, value, &QueueDownload::progressChanged);
}

void QueueDownload::setPaused(bool value) {
    platform::assignProperty(this, m_paused, value, &QueueDownload::pausedChanged);
}

void QueueDownload::startEntry() {
    setProgress(true);
    setPaused(false);
    if (m_currentCount >= m_data.size()) {
        endRun();
        return;
    }
    const db::Record entry = m_data.at(m_currentCount);
    m_entry = entry;
    m_entryAt = m_currentCount;
    if (!followStore()) {
        endRemoved();
        return;
    }
    if (m_screen.updateEnabled)
        m_screen.updateEnabled(
            validateFileFormat::isValidResumableFileFormat(vo::QueueEntry::url(entry)));
    if (vo::QueueEntry::success(entry)) {
        afterEntry();
        return;
    }
    if (const auto saved = savedEntry(entry))
        resumeFrom(*saved);
    else
        setUpNew(entry);
}

// The first progress record of this queue whose download is this entry's URL. The entry holds
// the URL as typed, the record the URL as given (decoded, in records of older builds), so both
// are compared decoded.
std::optional<db::Record> QueueDownload::savedEntry(const db::Record& entry) const {
    const QString wanted = percentDecode(vo::QueueEntry::url(entry));
    const db::TableListModel* rows = vo::orvaneVo::instance().dbprogressdata();
    for (int i = 0; i < rows->count(); ++i) {
        const db::Record rec = rows->at(i);
        if (!db::Record::sameValue(rec.value(keys::QUEUE_ID), m_queueId))
            continue;
        const auto saved = db::Record::fromVariant(rec.value(keys::CHUNCK_OBJECT));
        if (saved && percentDecode(saved->value(keys::URI).toString()) == wanted)
            return rec;
    }
    return std::nullopt;
}

void QueueDownload::newFileInfo(const QString& url) {
    m_fileInfo = {{keys::FILE_NAME, Texts::NA_LABEL},
                  {keys::FILE_URL, url},
                  {keys::SUCCESS, false},
                  {keys::DATE, QDateTime::currentDateTime()}};
}

void QueueDownload::setUpNew(const db::Record& entry) {
    const QString typed = vo::QueueEntry::url(entry);
    newFileInfo(percentDecode(typed));
    emit downloadStarted(m_currentCount);
    try {
        m_dl = makeSession();
        m_dl->startNew(typed, PARTS, m_queueId);
    } catch (const VarnError& e) {
        report(Texts::DOWNLOAD_QUEUE_START_ERROR, e.message(), false);
    }
}

void QueueDownload::resumeFrom(const db::Record& progressRecord) {
    const auto saved = db::Record::fromVariant(progressRecord.value(keys::CHUNCK_OBJECT));
    newFileInfo(saved ? percentDecode(saved->value(keys::URI).toString()) : QString());
    emit downloadStarted(m_currentCount);
    try {
        m_dl = makeSession();
        m_dl->startResumed(progressRecord);
    } catch (const VarnError& e) {
        report(Texts::DOWNLOAD_QUEUE_START_ERROR, e.message(), true);
    }
}

// The session being replaced may be the one whose signal is being handled: it goes later.
std::unique_ptr<DownloadSession> QueueDownload::makeSession() {
    if (m_dl) {
        m_dl->disconnect(this);
        m_dl.release()->deleteLater();
    }
    auto session = std::make_unique<DownloadSession>();
    connect(session.get(), &DownloadSession::progressed, this, &QueueDownload::chunkProgress);
    connect(session.get(), &DownloadSession::retrying, this,
            [this](int part, int attempt, int limit, const QString& reason, int delayMs) {
                const QString what = part < 0 ? QStringLiteral("the server")
                                              : QStringLiteral("part %1").arg(part + 1);
                emit entryNotice(m_entryAt, QStringLiteral("Retrying %1 in %2 s (%3 of %4): %5")
                                                .arg(what)
                                                .arg(delayMs / 1000.0, 0, 'f', 1)
                                                .arg(attempt)
                                                .arg(limit)
                                                .arg(reason));
            });
    connect(session.get(), &DownloadSession::finished, this, &QueueDownload::onFinished);
    return session;
}

void QueueDownload::onFinished(const SessionOutcome& outcome) {
    if (outcome.ending == Ending::Done) {
        completeEntry(outcome);
    } else {
        const bool kept = outcome.ending == Ending::Saved;
        emit entryFailed(m_entryAt, failureText(outcome), kept);
        if (outcome.notSaved == SessionOutcome::NotSavedBecause::SaveFailed &&
            outcome.ending == Ending::NotSaved)
            report(Texts::DOWNLOAD_QUEUE_SAVE_ERROR, outcome.saveError, true);
    }
    afterEntry();
}

// The session has written the history record and removed the record it resumed; the entry is
// marked here too, so a run that no row follows still records it.
void QueueDownload::completeEntry(const SessionOutcome& outcome) {
    vo::QueueEntry::setSuccess(m_entry, true);
    emit entryCompleted(m_entryAt, outcome.filePath);
    m_fileInfo.insert(keys::FILE_NAME, m_dl ? m_dl->fileName() : QString());
    m_fileInfo.insert(keys::SUCCESS, true);
    m_fileInfo.insert(keys::DATE, QDateTime::currentDateTime());
    if (!outcome.historyError.isEmpty())
        report(Texts::DOWNLOAD_QUEUE_COMPLETE_ERROR, outcome.historyError, true);
}

void QueueDownload::afterEntry() {
    try {
        if (m_screen.updateStatus)
            m_screen.updateStatus(m_entryAt);
    } catch (const db::MissingRowError&) {
        endRemoved();
        return;
    } catch (const VarnError&) {
        // The queue record could not be written: the run stops at this entry, and a run asked
        // to stop ends (nothing else would end it).
        if (m_stopping)
            endRun();
        return;
    }
    if (!m_stopping && m_currentCount < m_data.size() - 1) {
        setCurrentCount(m_currentCount + 1);
        startEntry();
        return;
    }
    m_reachedEnd = !m_stopping;
    endRun();
}

void QueueDownload::endRun() {
    m_stopping = false;
    setPaused(false);
    if (m_dl) {
        m_dl->disconnect(this);
        m_dl.release()->deleteLater();
    }
    m_lock.release();
    setProgress(false);
    emit runEnded();
}

void QueueDownload::report(const QString& kind, const QString& message, bool isOld) {
    const vo::ErrorDetails details =
        vo::ErrorDetails::download(vo::orvaneVo::instance().currentPage())
            .isOld(isOld)
            .fileName(m_fileInfo.value(keys::FILE_NAME).toString())
            .fileURL(m_fileInfo.value(keys::FILE_URL).toString())
            .success(m_fileInfo.value(keys::SUCCESS).toBool())
            .date(m_fileInfo.value(keys::DATE).toDateTime())
            .build();
    emit errorReported(kind, message, details);
}

} // namespace varn
