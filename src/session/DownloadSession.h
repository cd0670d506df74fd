#pragma once

#include "downloadManager/SavedDownloadRecord.h"
#include "session/SessionOutcome.h"
#include "session/TransferRate.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace varn {

class MultiPartDownload;

// One download as every front end (varn-cli, the download view, the queue processor) drives it,
// from its start to one ending. The session owns the download engine's object and everything
// that turns a download into records: the history record when it is done, the progress record
// when it is saved (a resumed download replaces the record it came from, same id and queueId),
// the queue entry marked done and the resumed record deleted when it finishes, and the crash
// manifest's tag, so a killed process leaves a download the next start can resume.
//
// Contract for front ends:
// - Make it, connect to its signals, then call startNew or startResumed once. Everything is
//   reported through signals on the event thread; `finished` comes exactly once, after which the
//   session does nothing more (delete it, or let it go with its parent).
// - pause()/resume() at any time; saveForLater() pauses and stores the download (the usual
//   answer to "the app is closing"); while the file is being assembled it cannot be saved and
//   isAssembling() is true: wait for `finished`.
// - Failures are decided here by their kind: a full disk, a storage error or retries used up
//   keep what was fetched (ending Saved); a refusal by the server or a changed file give up
//   (ending Failed) and leave a resumed record as it was; the probe's retries used up, a 4xx or
//   too many redirects mean the URL is gone (ending Gone). A file whose digest is not the
//   checksum given (setChecksum, or the resumed record's) ends Failed (ChecksumMismatch) with
//   nothing under its name; its bytes are deleted, and so is the record it was resumed from.
// - The retry limit is the session's setting, passed on to the engine, which counts
//   `retryLimit()` failures in a row of one part (or of the probe) and then fails the download.
// - Database access goes through VARNDBManager; a front end that opens the database lazily
//   hands an opener (returns an error text, empty when open).
class DownloadSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_RETRY_LIMIT = 5;
    static constexpr quint32 MIN_CHUNK_SIZE = 1024;

    explicit DownloadSession(QObject* parent = nullptr);
    ~DownloadSession() override;

    void setRetryLimit(int limit) { m_retryLimit = limit; }
    int retryLimit() const { return m_retryLimit; }
    void setDatabaseOpener(std::function<QString()> opener) { m_openDatabase = std::move(opener); }
    // Before a start: the digest the finished file must have. A resumed download is checked
    // against its record's checksum unless one is set here.
    void setChecksum(const Checksum& checksum) { m_checksum = checksum; }

    // `typedUrl` as the user typed it. The engine requests it as given, never decoded (blanks
    // around it dropped, what may not stand raw in a URL escaped), and that form is what the
    // records and the history keep; a record of an older build holds the URL decoded, and is
    // requested as that build requested it.
    void startNew(const QString& typedUrl, quint32 parts, const QVariant& queueId = 0);
    // Continues a progress record; a non-empty `typedUrl` replaces its URL (another URL of the
    // same file: a URL serving another size, or other bytes where a sample of the saved ones
    // lies, is refused as gone, with failure ChangedFile).
    void startResumed(const db::Record& progressRecord, const QString& typedUrl = {});
    void pause();
    void resume();
    // What a store that fails does to a download saved on request.
    enum class OnSaveError {
        End,       // it ends NotSaved (the process is going away: an interrupt, the app closing)
        KeepGoing, // it goes on as it was, running or paused, and saveFailed says why
    };
    // Pauses and stores the download, then ends (Saved; NotSaved or going on when the store
    // fails, by `onError`). Returns false and does nothing while the file is being assembled (the
    // session ends Done by itself soon).
    bool saveForLater(OnSaveError onError = OnSaveError::End);
    // Ends (Failed, with `message`) without storing anything new; a resumed record stays as it
    // was.
    void giveUp(const QString& message);

    bool isStarted() const;
    bool isAssembling() const;
    bool isRunning() const;
    bool isFinished() const { return m_finished; }
    bool isResumable() const;
    // The bytes held so far and the file's size (0 when unknown or not yet known); after pause()
    // the held count is final, in-flight bytes included.
    qint64 bytesLoaded() const;
    qint64 bytesTotal() const;
    const QString& url() const { return m_url; }
    QString fileName() const;
    const std::optional<db::Record>& resumedFrom() const { return m_resumedFrom; }

signals:
    // The chunks are planned (or rebuilt): from now on the download can be saved. `oneConnection`:
    // the server does not serve byte ranges, so the file comes as one part and a pause or a
    // dropped connection starts it over from its first byte.
    void started(bool oneConnection = false);
    void progressed(qint64 loaded, qint64 total, double bytesPerSecond, qint64 secondsLeft);
    // part -1 is the probe.
    void retrying(int part, int attempt, int limit, const QString& reason, int delayMs);
    void assembling();
    // The transfer and the assembly are over; what follows is writing the database.
    void settled();
    // Something worth telling that does not end the session.
    void notice(const QString& text);
    void finished(const varn::SessionOutcome& outcome);
    // A save on request (OnSaveError::KeepGoing) could not be stored; nothing ended.
    void saveFailed(const QString& error);

private:
    void connectDownload();
    void onLive();
    void onLiveElsewhere();
    void onGone();
    void failDamagedRecord(const QString& why);
    void onFailed(FailureKind kind, const QString& message);
    void discardWrongFile(SessionOutcome& o);
    void onRetrying(int part, int attempt, const QString& reason, int delayMs);
    void onComplete();
    void recordDone();
    bool historyHoldsEarlierFinish() const;
    void storeProgress(const SavedDownloadRecord& saved);
    void pointRecordAtCurrentState();
    void tagManifest();
    void stopAndSave(SessionOutcome outcome);
    void saveOrKeepGoing();
    void requireDatabase();
    void end(SessionOutcome outcome);
    SessionOutcome outcome(SessionOutcome::Ending ending) const;

    int m_retryLimit = DEFAULT_RETRY_LIMIT;
    std::function<QString()> m_openDatabase;
    std::unique_ptr<MultiPartDownload> m_download;
    std::optional<db::Record> m_resumedFrom;
    SavedDownloadRecord m_saved;
    Checksum m_checksum;
    QString m_url;      // as given, as the engine requests it
    QString m_fileName; // once the engine's object is gone
    QVariant m_queueId = 0;
    TransferRate m_rate;
    bool m_fromRecord = false; // started from a progress record (not one stored by this run)
    bool m_finished = false;
};

} // namespace varn

Q_DECLARE_METATYPE(varn::SessionOutcome)
