#pragma once

#include "downloadManager/BackgroundFlush.h"
#include "downloadManager/CrashManifest.h"
#include "downloadManager/FailureKind.h"
#include "downloadManager/FileValidator.h"
#include "downloadManager/RetryBackoff.h"
#include "downloadManager/SavedDownloadRecord.h"
#include "downloadManager/SlowPartWatch.h"
#include "downloadManager/events/ChunkProgressEvent.h"
#include "platform/HttpTypes.h"
#include "platform/LaterDelete.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace varn {

class DownloadChunk;
class PartFile;
class SaveDownload;

// One remote file fetched as several byte ranges at once. A probe over bytes 0-1024 learns the
// size, the final URL and the name; the chunks then write their bytes at their offsets into one
// part file beside the destination and, once all are complete, the consolidation gives that
// file its final name and `complete` is raised. A download can be paused, resumed, saved as a
// record and rebuilt from one (saved mode), where the probe only decides between "StreamLive"
// and "StreamGone".
//
// Bounded whatever the server claims: a size no file can have is refused (Rejected) before
// anything is made; a known size that does not fit the documents folder's free space (less a
// reserve) fails with DiskFull before a chunk is planned; the plan holds at most
// ChunkPlan::MAX_CHUNK_COUNT chunks, and at most the part count asked for runs at a time, the
// other chunks waiting their turn; once none waits, a connection left free takes over the end of
// the running part expected to end last (a split: a new chunk, in the manifest before its
// connection starts), and a connection far below the others is replaced by a new one; the part
// file's room is reserved in the background (Preallocation), and until it is (for an unknown size:
// always) every write first checks, on the I/O thread, that the reserve stays free, failing with
// DiskFull otherwise. From the moment the chunks are planned a crash manifest describes the
// download (CrashManifest), so a kill loses at most about a second of each part; it claims only
// bytes that were flushed to the disk (BackgroundFlush) before it was written, and so does a record
// from getObjectToSave. The part file is deleted with the download unless a record names it
// (getObjectToSave, currentState, a rebuild). Once it became the finished file its temporary name
// stays a second name of that file until the listeners of `complete` have returned (they write the
// records that say the download is done), so a record left by a kill in between finishes to the
// same file, without a request, when it is resumed.
class MultiPartDownload : public QObject {
    Q_OBJECT
public:
    // Where the download is; resume() and pause() move it:
    // - Probing: the first request has not answered (or is asked again); the chunks will wait
    //   for resume() once planned. Starting: the same, but resume() came first: the chunks start
    //   as soon as they are planned (pause() goes back to Probing).
    // - Ready: the chunks are planned or rebuilt and were not told to run. Running: they run, at
    //   most the part count at a time. Paused: they stopped after running (a pause, a failure).
    // - Assembling: the part file is being synced and named; Complete: the file is there.
    // - Inert: no network interface can reach the URL, nothing was or will be sent.
    enum class State { Probing, Starting, Ready, Running, Paused, Assembling, Complete, Inert };
    Q_ENUM(State)

    static inline const QString STREAM_GONE = QStringLiteral("StreamGone");
    static inline const QString STREAM_LIVE = QStringLiteral("StreamLive");

    // `protocols`: the schemes the probe and the parts may be fetched over, redirects included,
    // as libcurl takes them; "https" keeps every request of the download off plain connections
    // (libcurl refuses such a redirect before it asks).
    explicit MultiPartDownload(
        const QString& uri, quint32 parts = 4, quint32 minChunkSize = 1024, bool isOld = false,
        QObject* parent = nullptr,
        const QByteArray& protocols = platform::HttpRequestOptions().protocols);
    ~MultiPartDownload() override;

    void resume();
    void pause();
    // Throws VarnError before the download is ready, while it is being assembled and once it is
    // complete, and when the part file cannot be flushed. Pauses the download first and flushes
    // the part file (blocking), so the record claims only bytes on the disk.
    SavedDownloadRecord getObjectToSave();
    // A record from getObjectToSave could not be stored: unless another record names the part
    // file (`namedElsewhere`), it is deleted with the download again.
    void dropSaved(bool namedElsewhere);
    // Where the running download's bytes are now, without pausing it: a record of it stays
    // valid if the process dies. Throws VarnError before the download is ready and once it is
    // complete.
    SavedDownloadRecord currentState() const;
    // Claims the record's part file (or copies the separate chunk files of an older record into
    // a new one) and rebuilds the chunks; only the bytes each entry counts are trusted. Throws
    // DownloadError: ChangedFile when the record names a size other than the one the probe
    // learned, InUse when another process holds the record's file, Storage or DiskFull when
    // its bytes cannot be taken over; VarnError when the record is damaged.
    void exportFromSaved(const SavedDownloadRecord& record);
    // The first half of exportFromSaved, to be done as soon as the record is read (before the
    // probe answers): claims the record's bytes, so that another process that read the same
    // record meanwhile finds it in use. Throws as exportFromSaved does.
    void claimSaved(const SavedDownloadRecord& record);
    // The owner is done with the download: stops it and lets go of its part file (deleting it
    // unless a record names it) and of its manifest at once, before the object itself goes.
    // Safe inside the download's own signals.
    void releaseStorage();
    // What the crash manifest carries besides the download (see CrashManifest); rewrites it.
    void setRecoveryTag(const QVariantMap& tag);
    void resetDownload();
    // In saved mode: the size the record describes (0: unknown); a probe that learns another
    // known size raises "StreamGone". A record of unknown size is live when the server serves
    // ranges (it goes on from the bytes held), gone otherwise.
    void setExpectedSize(quint64 size) { m_expectedSize = size; }
    // The digest the finished file must have (empty: none); its records carry it, and a
    // mismatch fails the assembly (ChecksumMismatch) before the file gets its name.
    void setChecksum(const Checksum& checksum) { m_checksum = checksum; }
    // Failures in a row of one part (or of the probe) after which the download fails with
    // NetworkExhausted ("giving up on part N after L retries: reason"); -1, the default: no
    // limit, the parts retry for as long as the download runs.
    void setRetryLimit(int limit) { m_retryLimit = limit; }
    int retryLimit() const { return m_retryLimit; }

    QString filename() const { return _filename; }
    const QString& uri() const { return _uri; }
    const QString& finalUri() const { return finalURI; }
    quint32 maxChunks() const { return _maxChunks; }
    quint32 minChunkSize() const { return _minChunkSize; }
    bool isOld() const { return _isOld; }
    quint64 size() const { return _size; }
    bool isSizeKnown() const { return m_sizeKnown; }
    // The chunks in range order, as a view: the download owns them.
    QList<DownloadChunk*> chunkList() const;
    quint32 completedCount() const { return loadCount; }
    // The download goes on: its chunks run (or will once planned), or its file is assembled.
    bool isDownloading() const {
        return m_state == State::Starting || m_state == State::Running ||
               m_state == State::Assembling;
    }
    State state() const { return m_state; }
    // The chunks are planned (and may be assembled or complete by now).
    bool isDownloadReady() const { return isPlanned(); }
    bool isConsolidating() const { return m_state == State::Assembling; }
    bool isInert() const { return m_state == State::Inert; }
    // The saved download's part file already was the finished file when this process took it
    // over: the process that named it died before every record of the finish was written.
    bool wasFinishedBefore() const { return m_finishedBefore; }
    int probeStatus() const { return m_probeStatus; }
    // The server answered the probe with a part (206): it serves byte ranges.
    bool servesRanges() const { return m_probeStatus == 206; }
    // Whether a saved record of this download could be continued: false for a file of unknown
    // size from a server that does not serve ranges, which can only be fetched whole in one go.
    bool canContinueLater() const { return m_sizeKnown || servesRanges(); }
    qint64 bytesLoaded() const;
    // How many times a running part gave up the end of its range to a new part (see
    // splitLatestPart); the chunk list holds that many more chunks than were planned.
    quint32 splitCount() const { return m_splits; }
    // How many times a part's connection stayed far below the others and was replaced by a new
    // one (see SlowPartWatch); at most MAX_REPLACEMENTS.
    int replacementCount() const { return m_slowWatch.replaced(); }
    static constexpr int MAX_REPLACEMENTS = 8;

    // A share of a part smaller than this is not moved to a new connection: the new request's
    // round trip and its TCP slow start cost about what a mobile connection moves in a second,
    // so a smaller share would not end sooner on a new connection than on the old one.
    static constexpr quint64 MIN_SPLIT_BYTES = 1024 * 1024;

signals:
    void chunkProgress(const varn::ChunkProgressEvent& event);
    void complete();
    void streamGone();
    void streamLive();
    // No active network interface can reach the URL: nothing was sent and nothing will be.
    void inert();
    // A chunk (index in the list) or the probe (index -1) is retrying after a network error;
    // attempt is at most the retry limit (past it the download fails instead).
    void retrying(int chunkIndex, int attempt, const QString& reason, int delayMs);
    // An error no retry can mend; the download is paused with every byte kept, so it can be
    // saved (a full disk) or given up (a 404, a changed file).
    void failed(varn::FailureKind kind, const QString& message);
    void consolidationStarted();
    // The chunks are planned (a new download) or rebuilt (saved mode).
    void ready();

private:
    // Planned and not yet handed to the assembly: the chunks are the download's work.
    bool atChunkStage() const {
        return m_state == State::Ready || m_state == State::Running || m_state == State::Paused;
    }
    bool isPlanned() const {
        return atChunkStage() || m_state == State::Assembling || m_state == State::Complete;
    }
    bool checkRoom();
    void makePartFile();
    void startWaitingChunks();
    bool canSplit() const;
    bool splitLatestPart();
    void writeSplitManifest();
    void replaceSlowConnections();
    void onProbeRefused(const platform::HttpResponse& response);
    bool noteRetry(int chunkIndex, int attempt, const QString& reason, int delayMs);
    void noteProgress();
    void onTick();
    void writeManifest();
    void writeSnapshot(quint64 seq, const SavedDownloadRecord& snapshot);
    bool claimsOnlyFlushed(const SavedDownloadRecord& snapshot) const;
    void guardChunks();
    void keepBytesOfDeletedPartFile();
    void failNow(FailureKind kind, const QString& message);
    void start();
    void onProbeStatus(const platform::HttpResponse& response);
    void learnFromProbe(const platform::HttpResponse& response);
    void prepareChunks();
    DownloadChunk* addChunk(const QString& uri, quint64 fromByte, quint64 toByte,
                            qsizetype at = -1);
    qsizetype indexOf(const DownloadChunk* chunk) const;
    void onChunkProgress(const ChunkProgressEvent& event);
    void onChunkComplete(DownloadChunk* chunk);
    void onChunkFailed(DownloadChunk* chunk, FailureKind kind, const QString& message);
    void maybeConsolidate();
    void startConsolidation();
    void onConsolidated();
    void onConsolidationFailed(FailureKind kind, const QString& message);
    void dropProbe();
    void clearChunks();

    QString _uri;
    quint32 _maxChunks;
    quint32 _minChunkSize;
    bool _isOld;
    quint64 _size = 0;
    bool m_sizeKnown = false;
    FileValidator m_validator; // the version of the file the probe saw
    Checksum m_checksum;
    QString finalURI;
    QString _filename;
    // In range order. A chunk is let go of stopped (no byte of it is written after) and goes
    // later: the list may be cleared inside a chunk's own signal.
    std::vector<platform::LaterPtr<DownloadChunk>> chunks;
    quint32 loadCount = 0;
    State m_state = State::Probing;

    platform::LaterPtr<DownloadChunk> m_probe; // dropped inside its own signal
    // The assembly: deleted at once by the destructor (which waits for its thread), later when
    // it reported (its own signal is on the stack then).
    std::unique_ptr<SaveDownload> m_save;
    std::optional<quint64> m_expectedSize;
    int m_probeStatus = 0;
    quint32 m_parallel; // how many chunks may run at once: the part count asked for
    quint32 m_splits = 0;
    SlowPartWatch m_slowWatch{MAX_REPLACEMENTS};
    RetryBackoff m_probeBackoff;
    int m_probeFailures = 0;
    int m_retryLimit = -1;
    QTimer m_probeTimer;
    QTimer m_tick; // about once a second while running: manifest, free space
    std::unique_ptr<PartFile> m_part;
    CrashManifest m_manifest;
    // What the manifest claims is on the disk first: the entries of the last snapshot written
    // after a flush (or taken over from a record), and the order of snapshots, so that one
    // taken earlier never replaces a later one.
    QList<ChunkEntry> m_flushed;
    quint64 m_snapshotSeq = 0;
    quint64 m_writtenSeq = 0;
    bool m_manifestPending = false; // a snapshot came while a flush ran: one more after it
    BackgroundFlush m_flush;
    std::optional<SavedDownloadRecord> m_claimed; // claimSaved's result, for exportFromSaved
    QVariantMap m_recoveryTag;
    QByteArray m_protocols;
    bool m_finishedBefore = false;
    QStringList m_importedFiles; // an older record's chunk files, deleted once the manifest is
                                 // written
};

} // namespace varn
