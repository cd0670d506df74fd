#pragma once

#include "downloadManager/ChunkEntry.h"
#include "downloadManager/RetryBackoff.h"
#include "downloadManager/events/ChunkProgressEvent.h"
#include "platform/HttpTypes.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace varn {

namespace platform {
class HttpRequest;
}

// One byte range of a remote file, fetched with one range request at a time into a file of its
// own: the file always holds the range's first `held` bytes, each once, in order. A complete
// chunk's file holds exactly its range. The probe is a chunk too (over bytes 0-1024) whose body
// is not kept.
class DownloadChunk : public QObject {
    Q_OBJECT
public:
    DownloadChunk(QString uri, quint64 fromByte, quint64 toByte, QObject* parent = nullptr);
    ~DownloadChunk() override;
    static DownloadChunk* makeProbe(const QString& uri, QObject* parent = nullptr);

    // The file size this chunk's answers must name; 0 when unknown.
    void setExpectedTotal(quint64 total) { m_expectedTotal = total; }

    void resume();
    void pause();
    // Throws VarnError when the chunk's file cannot be made.
    ChunkEntry getObjectToSave();
    // Throws VarnError when the entry's file cannot be taken over.
    void exportFromSaved(const ChunkEntry& entry);
    // The chunk's state as an entry, without handing anything over: the chunk keeps its file and
    // goes on. Empty `bytes` while it has no file yet.
    ChunkEntry currentEntry() const;

    const QString& uri() const { return m_uri; }
    quint64 fromByte() const { return m_fromByte; }
    quint64 toByte() const { return m_toByte; }
    quint64 rangeLength() const { return m_toByte - m_fromByte + 1; }
    qint64 bytesLength() const { return m_bytesLength; }
    const std::optional<ChunkEntry>& completeObject() const { return m_completeObject; }
    bool isComplete() const { return m_completeObject && m_completeObject->downloadStatus; }
    bool isProbe() const { return m_probe; }
    // The consolidation deletes the file from now on; the chunk no longer does when dropped.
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
    void failed(varn::DownloadChunk* target, const QString& message);

private:
    void dropRequest();
    void startRequest();
    void onProgress(qint64 held);
    void onCompleted(qint64 held);
    void onFailed(const platform::HttpFailure& failure);
    void scheduleRetry(const QString& reason);
    void becomeComplete();
    void emitProgress();
    void ensureFile();
    void cutFileTo(quint64 length);

    QString m_uri;
    quint64 m_fromByte;
    quint64 m_toByte;
    quint64 m_expectedTotal = 0;
    bool m_probe = false;
    QString m_path;          // this chunk's file; empty until needed
    bool m_fileOwned = true; // false once a record names the file
    quint64 m_held = 0;
    qint64 m_bytesLength = 0;
    platform::HttpRequest* m_request = nullptr;
    std::optional<ChunkEntry> m_completeObject;
    RetryBackoff m_backoff;
    QTimer m_retryTimer;
};

} // namespace varn
