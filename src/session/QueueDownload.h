#pragma once

#include "platform/SingleInstance.h"
#include "session/QueueLock.h"
#include "session/SessionOutcome.h"
#include "utils/db/vo/Record.h"
#include "vo/ErrorDetails.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace varn {

class DownloadSession;

// The queue processor: downloads the entries of one queue one after the other, each through its
// own DownloadSession (4 parts). It skips entries already successful, resumes an entry from a
// progress record of the same queue (matched by the percent-decoded URL), lets the session write
// the history record, and after every entry hands the position to the screen that shows the run
// (`Screen::updateStatus`, which writes the queue record).
//
// The processor learns the queue's id (`setQueueId`) and its entries one by one (`setData`, in
// position order), and `init()` starts a run unless one is in progress. A queue is run by one
// process at a time: the run holds the queue's QueueLock from its start to its end, and a run
// of a queue that another process (varn-cli, the app) is running does not start (`queueInUse`).
// Once the lock is held, the queue's record is read from the database as it is now, and every
// entry it marks done is marked done here (in orvaneVo's executingQueueElement, whose entries
// the screens and the entry list share): what another run finished meanwhile is skipped. Only a
// re-process of a finished queue (`setReprocess`) keeps its entries undone. Entries are shared
// records: the processor marks an entry successful itself when it is done, so a run that no
// screen follows (the view was left, or varn-cli) still records it.
//
// An entry that cannot be finished (its URL is gone, the server refuses it, no network, or its
// retries ran out) is not marked successful: `entryFailed` tells why, and the run moves on to
// the next entry. When the failure kept the bytes (retries used up, disk full), the entry is
// saved for this queue and the next run resumes it. A resumed entry whose URL is gone keeps its
// progress record (the download view can continue it from another URL).
//
// One object per process: instance().
class QueueDownload : public QObject, public SingleInstance<QueueDownload> {
    Q_OBJECT
    Q_PROPERTY(int currentCount READ currentCount WRITE setCurrentCount NOTIFY currentCountChanged)
    Q_PROPERTY(bool progress READ progress NOTIFY progressChanged)
public:
    // The event sent before the entry at a position starts: this text followed by the position.
    static inline const QString DOWNLOAD_STARTED = QStringLiteral("downloadstarted_");
    static constexpr quint32 PARTS = 4;

    // The screen that shows the run. Both may be empty. updateStatus may throw VarnError (the
    // queue record could not be written): the run then stops at that entry.
    struct Screen {
        std::function<void(bool)> updateEnabled; // may the current entry be paused
        std::function<void(int)> updateStatus;   // after every entry, skipped or finished
    };

    QueueDownload();
    ~QueueDownload() override;

    void setScreen(Screen screen) { m_screen = std::move(screen); }
    // `data`: appends a shared entry to the entry list.
    void setData(const db::Record& entry);
    void setQueueId(const QString& id) { m_queueId = id; }
    const QString& queueId() const { return m_queueId; }
    // The next run downloads every entry again (the front end reset a finished queue for it).
    void setReprocess(bool reprocess) { m_reprocess = reprocess; }
    // Starts a run at position 0 unless one is in progress; nothing starts while another process
    // runs this queue (`queueInUse`).
    void init();

    int currentCount() const { return m_currentCount; }
    void setCurrentCount(int count);
    bool progress() const { return m_progress; }
    // The queue a run is downloading now; empty while none runs.
    QString runningQueueId() const { return m_progress ? m_queueId : QString(); }
    // The run was asked to end (stop, saveForLatter) and ends after its current entry.
    bool stopping() const { return m_progress && m_stopping; }
    // The last init() found the queue in use elsewhere, and no run has started since.
    bool refusedInUse() const { return m_refusedInUse; }
    bool isPaused() const { return m_paused; }
    // The last run went through its last entry: it was neither stopped nor cut short.
    bool reachedTheEnd() const { return m_reachedEnd; }
    int entryCount() const { return int(m_data.size()); }

    void pause();
    void resume();
    // Stores the current entry as a progress record of this queue and ends the run there (the
    // app is closing, or the user left the run). Returns false when nothing could be stored
    // (the entry had not started, or it is a .rar file); the run still ends. While the file of
    // the current entry is being assembled the entry finishes first, then the run ends.
    bool saveForLatter();
    // Ends the run at the current entry: saves it for later when it can be saved, otherwise
    // lets it go (an entry not yet started keeps no bytes). Used by "Back".
    void stop();
    // Cursor to 0 (notified), an empty entry list, no re-process and no refusal; the current
    // download is not touched.
    void reset();

signals:
    // init() did not start a run: another process is running this queue.
    void queueInUse();
    void currentCountChanged(int oldValue, int newValue);
    void progressChanged();
    // isPaused() changed: pause(), resume(), or an entry started or the run ended.
    void pausedChanged();
    // "downloadstarted_" + position: the entry at `position` is being set up.
    void downloadStarted(int position);
    // The current entry's progress (`chunkProgress`): bytes over all parts and the file size
    // (0 when unknown), with the speed and the time left (-1 when unknown).
    void chunkProgress(qint64 bytesLoaded, qint64 bytesTotal, double bytesPerSecond,
                       qint64 secondsLeft);
    // The current entry is retrying, or waiting for a network: words for the screen.
    void entryNotice(int position, const QString& text);
    // The completion notification: the entry at `position` is downloaded (its file at `path`).
    void entryCompleted(int position, const QString& path);
    // The entry at `position` was not finished; `kept`: its bytes are saved for this queue.
    void entryFailed(int position, const QString& message, bool kept);
    // The run is over (progress false): after the last entry, or stopped.
    void runEnded();
    // A failure for the error-report pop-up: kind, message, details.
    void errorReported(const QString& kind, const QString& message,
                       const varn::vo::ErrorDetails& details);

private:
    void startEntry();
    void takeStoredMarks();
    bool followStore();
    bool queueIsStored() const;
    void endRemoved();
    void setUpNew(const db::Record& entry);
    void resumeFrom(const db::Record& progressRecord);
    std::optional<db::Record> savedEntry(const db::Record& entry) const;
    std::unique_ptr<DownloadSession> makeSession();
    void onFinished(const SessionOutcome& outcome);
    void completeEntry(const SessionOutcome& outcome);
    void afterEntry();
    void endRun();
    void setProgress(bool value);
    void setPaused(bool value);
    void newFileInfo(const QString& url);
    void report(const QString& kind, const QString& message, bool isOld);

    Screen m_screen;
    QList<db::Record> m_data;
    int m_currentCount = 0;
    bool m_reachedEnd = false;
    // The entry being handled and its position: "Back" resets the cursor and the entry list
    // while an entry being assembled still finishes, and its completion is that entry's.
    db::Record m_entry;
    int m_entryAt = 0;
    bool m_progress = false;
    bool m_paused = false;
    bool m_stopping = false; // the run ends after the current entry
    QString m_queueId;
    bool m_reprocess = false;
    bool m_refusedInUse = false;
    QueueLock m_lock; // held from a run's start to its end
    std::unique_ptr<DownloadSession> m_dl;
    QVariantMap m_fileInfo;
};

} // namespace varn
