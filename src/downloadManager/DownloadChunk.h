#pragma once

#include "downloadManager/ChunkEntry.h"
#include "downloadManager/FailureKind.h"
#include "downloadManager/FileValidator.h"
#include "downloadManager/RateMeter.h"
#include "downloadManager/RetryBackoff.h"
#include "downloadManager/events/ChunkProgressEvent.h"
#include "platform/HttpTypes.h"
#include "platform/LaterDelete.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace varn {

namespace platform {
class HttpRequest;
}

// One byte range of a remote file, fetched with one range request at a time. Its bytes land in
// a file at the range's own offsets: in the download's part file (setPartFile), or, for a chunk
// on its own, in a file of its own starting at offset 0. Invariant: the range's first `held`
// bytes are in the file, each once, in order; `held` only ever counts bytes whose write was
// acknowledged, never the file's size (holes and reserved room read as zeros). The probe is a
// chunk too (over bytes 0-1024) whose body is not kept.
class DownloadChunk : public QObject {
    Q_OBJECT
public:
    // A part of a download that moved less than this since its last failure has not
    // progressed: a server trickling a few bytes per connection still uses up the retries.
    static constexpr quint64 MEANINGFUL_PROGRESS = 64 * 1024;

    DownloadChunk(QString uri, quint64 fromByte, quint64 toByte, QObject* parent = nullptr);
    ~DownloadChunk() override;
    static platform::LaterPtr<DownloadChunk> makeProbe(const QString& uri,
                                                       QObject* parent = nullptr);

    // The file size this chunk's answers must name; 0 when unknown.
    void setExpectedTotal(quint64 total) { m_expectedTotal = total; }
    // The version of the file its answers must be of; empty when unknown.
    void setExpectedValidator(const FileValidator& validator) { m_validator = validator; }
    // The schemes its requests may use, redirects included (libcurl's list, "http,https" by
    // default). Before the first request.
    void setProtocols(const QByteArray& protocols) { m_protocols = protocols; }
    // Writes into the download's part file, at the range's offsets. Before the first request.
    void setPartFile(const QString& path);
    // The part file's space guard, carried by every request (see platform::SpaceGuard).
    void setSpaceGuard(std::shared_ptr<const platform::SpaceGuard> guard) {
        m_spaceGuard = std::move(guard);
    }

    void resume();
    void pause();
    // The chunk's entry, naming its file and the bytes held; the chunk pauses first and keeps
    // its bytes (resuming it continues after them). From then on the file is the record's: the
    // chunk never deletes it. Throws VarnError when the chunk's own file cannot be made.
    ChunkEntry getObjectToSave();
    // Takes over an entry: in a part file its `bytesLength` is the count to trust (the download
    // has checked it against the file); a file of its own counts its size, cut to the range.
    // Complete when it holds the whole range (raised before this returns, nothing sent);
    // otherwise it waits for resume(), which continues after the bytes held.
    void exportFromSaved(const ChunkEntry& entry);
    // The chunk's state as an entry, without pausing or handing anything over.
    ChunkEntry currentEntry() const;

    // Gives up the end of the range: the chunk ends after `length` bytes of it, or, when its
    // running request already writes past that, right after the bytes being written; a running
    // request stops there. Returns the last byte of the range now. Not for a complete or
    // open-ended chunk, nor one writing into a file of its own.
    quint64 shrinkTo(quint64 length);
    // Closes the running request and asks again from the first byte not held, on a new
    // connection; the range and the bytes held stay as they are. Nothing when no request runs.
    void reconnect();
    // Bytes per second lately while a request runs (see RateMeter); once it ended, its average.
    // Empty until measured.
    std::optional<double> recentRate() const;

    const QString& uri() const { return m_uri; }
    quint64 fromByte() const { return m_fromByte; }
    quint64 toByte() const { return m_toByte; }
    quint64 rangeLength() const { return m_toByte - m_fromByte + 1; }
    qint64 bytesLength() const { return m_bytesLength; }
    quint64 held() const { return m_held; }
    const QString& filePath() const { return m_path; }
    const std::optional<ChunkEntry>& completeObject() const { return m_completeObject; }
    bool isComplete() const { return m_completeObject && m_completeObject->downloadStatus; }
    bool isProbe() const { return m_probe; }
    // A record or the assembly is in charge of the file now; the chunk no longer deletes it.
    void releaseFile() { m_fileOwned = false; }
    bool isRunning() const;
    bool isOpenEnded() const;
    int retryCount() const { return m_backoff.failures(); }

signals:
    void responseStatus(const varn::platform::HttpResponse& response);
    void chunkProgress(const varn::ChunkProgressEvent& event);
    void complete(varn::DownloadChunk* target);
    // A network error; the next attempt follows after delayMs.
    void retrying(varn::DownloadChunk* target, int attempt, const QString& reason, int delayMs);
    // An error that asking again cannot cure (a 4xx, a changed file, a full disk); the chunk is
    // paused with its bytes kept.
    void failed(varn::DownloadChunk* target, varn::FailureKind kind, const QString& message);

private:
    void dropRequest();
    void startRequest();
    platform::HttpRequestOptions requestOptions(quint64 first) const;
    void onProgress(qint64 held);
    void onCompleted(qint64 held);
    void onFailed(const platform::HttpFailure& failure);
    void takeHeld(qint64 held);
    void noteRequestEnd();
    void scheduleRetry(const QString& reason, std::optional<qint64> retryAfterSeconds = {});
    void becomeComplete();
    void emitProgress();
    void ensureFile();
    quint64 trustedCount(const ChunkEntry& entry);
    quint64 fileOffset() const { return m_inPartFile ? m_fromByte : 0; }

    QString m_uri;
    quint64 m_fromByte;
    quint64 m_toByte;
    quint64 m_expectedTotal = 0;
    FileValidator m_validator;
    QByteArray m_protocols = platform::HttpRequestOptions().protocols;
    bool m_probe = false;
    QString m_path;            // the file the bytes go to; empty until needed
    bool m_inPartFile = false; // m_path is the download's part file, written at the offsets
    bool m_fileOwned = false;  // a file of its own that no record names: deleted with the chunk
    std::shared_ptr<const platform::SpaceGuard> m_spaceGuard;
    quint64 m_held = 0;
    quint64 m_heldAtFailure = 0; // held when the last failure was counted
    qint64 m_bytesLength = 0;
    // Let go of inside its own signals (its end, its failure).
    platform::LaterPtr<platform::HttpRequest> m_request;
    std::optional<ChunkEntry> m_completeObject;
    RetryBackoff m_backoff;
    QTimer m_retryTimer;
    RateMeter m_rate;
    RateMeter::Clock::time_point m_requestStart;
    quint64 m_requestStartHeld = 0;
    std::optional<double> m_lastRate;
};

} // namespace varn
