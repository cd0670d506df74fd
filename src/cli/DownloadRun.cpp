#include "cli/DownloadRun.h"

#include "cli/ProgressRecords.h"
#include "downloadManager/MultiPartDownload.h"
#include "downloadManager/PercentDecoding.h"
#include "downloadManager/validateFileFormat.h"
#include "platform/LogMasking.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "tables/VARNDBManager.h"

#include <QDateTime>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace varn::cli {
namespace {

constexpr quint32 kMinChunkSize = 1024;

void printError(const QString& message) {
    std::fprintf(stderr, "varn-cli: %s\n",
                 platform::maskUrlCredentials(message).toLocal8Bit().constData());
}

} // namespace

DownloadRun::DownloadRun(int retries, QObject* parent)
    : QObject(parent), m_retries(retries), m_progress(::isatty(STDERR_FILENO) == 1) {}

DownloadRun::~DownloadRun() = default;

void DownloadRun::startNew(const QString& typedUrl, quint32 parts) {
    // The engine takes the decoded URL, as the download form hands it over.
    m_url = percentDecode(typedUrl);
    m_download = std::make_unique<MultiPartDownload>(m_url, parts);
    connectDownload();
    m_download->resume();
}

void DownloadRun::startResumed(const db::Record& progressRecord, const QString& typedUrl) {
    try {
        m_saved = fromChunckObject(progressRecord.value(QStringLiteral("chunckObject")));
    } catch (const VarnError& e) {
        fail(QStringLiteral("the saved download cannot be resumed: %1").arg(e.message()));
        return;
    }
    m_resumedFrom = progressRecord;
    if (!typedUrl.isEmpty())
        m_saved.uri = percentDecode(typedUrl);
    m_url = m_saved.uri;
    m_download = std::make_unique<MultiPartDownload>(m_url, m_saved.maxChunks, kMinChunkSize, true);
    m_download->setExpectedSize(m_saved.fileSize());
    connectDownload();
    connect(m_download.get(), &MultiPartDownload::streamLive, this, &DownloadRun::onLive);
}

void DownloadRun::connectDownload() {
    MultiPartDownload* d = m_download.get();
    connect(d, &MultiPartDownload::inert, this, [this] {
        fail(QStringLiteral("no active network interface can reach %1").arg(QUrl(m_url).host()));
    });
    connect(d, &MultiPartDownload::streamGone, this, &DownloadRun::onGone);
    connect(d, &MultiPartDownload::chunkProgress, this, [this](const ChunkProgressEvent& e) {
        m_progress.update(e.bytesLoaded, e.bytesTotal);
    });
    connect(d, &MultiPartDownload::retrying, this, &DownloadRun::onRetrying);
    connect(d, &MultiPartDownload::failed, this, &DownloadRun::fail);
    connect(d, &MultiPartDownload::complete, this, &DownloadRun::onComplete);
}

void DownloadRun::onLive() {
    try {
        m_download->exportFromSaved(m_saved);
        m_download->resume();
    } catch (const VarnError& e) {
        fail(QStringLiteral("the saved download cannot be resumed: %1").arg(e.message()));
        return;
    }
    pointRecordAtMovedFiles();
}

// Rebuilding moved the chunk files; the record names them again at once, so a process that is
// killed before it can save still leaves a record whose files exist.
void DownloadRun::pointRecordAtMovedFiles() {
    if (m_done || !m_resumedFrom || m_download->isConsolidating())
        return;
    try {
        writeRecord(m_download->currentState());
    } catch (const VarnError& e) {
        m_progress.note(QStringLiteral("varn-cli: the saved download could not be updated: %1")
                            .arg(e.message()));
    }
}

// Stores the download as a progress record with queueId 0; a resumed one replaces the record it
// came from, so no stale record is offered again. Throws VarnError.
void DownloadRun::writeRecord(const SavedDownloadRecord& saved) {
    requireDatabase();
    VARNDBManager& db = VARNDBManager::instance();
    const db::Record chunckObject = toChunckObject(saved);
    const QDateTime now = QDateTime::currentDateTime();
    if (m_resumedFrom) {
        db.updateProgress(db::Record{{QStringLiteral("id"), m_resumedFrom->value("id")},
                                     {QStringLiteral("queueId"), m_resumedFrom->value("queueId")},
                                     {QStringLiteral("chunckObject"), chunckObject.toVariant()},
                                     {QStringLiteral("lastDate"), now}});
    } else {
        db.addProgress(db::Record{{QStringLiteral("queueId"), 0},
                                  {QStringLiteral("chunckObject"), chunckObject.toVariant()},
                                  {QStringLiteral("lastDate"), now}});
    }
}

void DownloadRun::onGone() {
    const int status = m_download->probeStatus();
    const QString answer = status > 0 ? QStringLiteral(" (HTTP %1)").arg(status) : QString();
    if (m_resumedFrom)
        fail(QStringLiteral("the saved download's URL no longer serves the same file%1; continue "
                            "it from another URL of the file with: varn-cli resume --url URL")
                 .arg(answer));
    else
        fail(QStringLiteral("the URL does not serve a file%1").arg(answer));
}

void DownloadRun::onRetrying(int chunkIndex, int attempt, const QString& reason, int delayMs) {
    const QString what = chunkIndex < 0 ? QStringLiteral("the first request")
                                        : QStringLiteral("part %1").arg(chunkIndex + 1);
    if (attempt > m_retries) {
        fail(QStringLiteral("giving up on %1 after %2 retries: %3")
                 .arg(what)
                 .arg(m_retries)
                 .arg(reason));
        return;
    }
    m_progress.note(QStringLiteral("varn-cli: %1 failed (%2); retry %3 of %4 in %5 s")
                        .arg(what, reason)
                        .arg(attempt)
                        .arg(m_retries)
                        .arg(delayMs / 1000.0, 0, 'f', 1));
}

void DownloadRun::onComplete() {
    if (m_done)
        return;
    emit settled();
    m_progress.finish();
    const QString path = platform::Paths::documentsDir() + '/' + m_download->filename();
    std::fprintf(stdout, "%s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
    try {
        record();
    } catch (const VarnError& e) {
        printError(QStringLiteral("the file is complete, but the history could not be updated: %1")
                       .arg(e.message()));
        end(EXIT_FAILED);
        return;
    }
    end(EXIT_OK);
}

// As the download view does: a history record, and a resumed download's progress record goes
// (its queue entry marked done first).
void DownloadRun::record() {
    requireDatabase();
    VARNDBManager& db = VARNDBManager::instance();
    db.addDownload(db::Record{{QStringLiteral("fileName"), m_download->filename()},
                              {QStringLiteral("fileURL"), m_url},
                              {QStringLiteral("success"), 1},
                              {QStringLiteral("date"), QDateTime::currentDateTime()}});
    if (!m_resumedFrom)
        return;
    if (!db::Record::sameValue(m_resumedFrom->value(QStringLiteral("queueId")), 0))
        db.setQueueObjectStatus(*m_resumedFrom);
    db.deleteProgressData(*m_resumedFrom);
}

void DownloadRun::interrupt() {
    if (m_done)
        return;
    if (m_download && m_download->isConsolidating()) {
        m_progress.note(
            QStringLiteral("varn-cli: the file is being assembled; finishing it first"));
        return;
    }
    if (!m_download || !m_download->isDownloadReady()) {
        m_progress.finish();
        printError(QStringLiteral("interrupted before the download started; nothing was saved"));
        end(EXIT_INTERRUPTED);
        return;
    }
    m_download->pause();
    if (!validateFileFormat::isValidResumableFileFormat(m_url)) {
        m_progress.finish();
        printError(
            QStringLiteral("interrupted; a .rar download cannot be saved, nothing was kept"));
        end(EXIT_INTERRUPTED);
        return;
    }
    stopAndSave(QStringLiteral("interrupted"), EXIT_INTERRUPTED);
}

// Throws VarnError.
void DownloadRun::save() {
    writeRecord(m_download->getObjectToSave());
}

bool DownloadRun::canSave() const {
    return m_download && m_download->isDownloadReady() && !m_download->isConsolidating() &&
           m_download->bytesLoaded() > 0 && validateFileFormat::isValidResumableFileFormat(m_url);
}

// Keeps what was fetched when the download must stop, and says how it ended.
void DownloadRun::stopAndSave(const QString& why, int exitCode) {
    m_download->pause();
    emit settled();
    m_progress.finish();
    try {
        save();
    } catch (const VarnError& e) {
        printError(
            QStringLiteral("%1, and the download could not be saved: %2").arg(why, e.message()));
        end(exitCode);
        return;
    }
    printError(
        QStringLiteral("%1; the download was saved. Continue it with: varn-cli resume").arg(why));
    end(exitCode);
}

void DownloadRun::requireDatabase() {
    if (!m_openDatabase)
        return;
    if (const QString error = m_openDatabase(); !error.isEmpty())
        throw VarnError(error);
}

void DownloadRun::abort(const QString& message) {
    if (m_done)
        return;
    if (m_download)
        m_download->pause();
    m_progress.finish();
    printError(message);
    end(EXIT_FAILED);
}

void DownloadRun::fail(const QString& message) {
    if (!m_done && canSave())
        stopAndSave(message, EXIT_FAILED);
    else
        abort(message);
}

void DownloadRun::end(int exitCode) {
    m_done = true;
    emit finished(exitCode);
}

} // namespace varn::cli
