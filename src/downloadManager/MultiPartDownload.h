#pragma once

#include "downloadManager/SavedDownloadRecord.h"
#include "downloadManager/events/ChunkProgressEvent.h"
#include "platform/HttpTypes.h"

#include <QList>
#include <QObject>
#include <QString>

namespace varn {

class DownloadChunk;
class SaveDownload;

// One remote file fetched as several byte ranges at once. A probe over bytes 0-1024 learns the
// size, the final URL and the name; the chunks then run in parallel and, once all are complete,
// the consolidation assembles the file in the documents folder and `complete` is raised. A
// download can be paused, resumed, saved as a record and rebuilt from one (saved mode), where
// the probe only decides between "StreamLive" and "StreamGone".
class MultiPartDownload : public QObject {
    Q_OBJECT
public:
    static inline const QString STREAM_GONE = QStringLiteral("StreamGone");
    static inline const QString STREAM_LIVE = QStringLiteral("StreamLive");

    explicit MultiPartDownload(const QString& uri, quint32 parts = 4, quint32 minChunkSize = 1024,
                               bool isOld = false, QObject* parent = nullptr);
    ~MultiPartDownload() override;

    void resume();
    void pause();
    // Throws VarnError before the download is ready and while it is being assembled.
    SavedDownloadRecord getObjectToSave();
    // Where the running download's bytes are now, without pausing it or handing anything over:
    // a record of it stays valid if the process dies (a rebuilt download's chunk files have
    // moved). Throws VarnError when not every chunk has a file yet.
    SavedDownloadRecord currentState() const;
    // Throws VarnError when the record is damaged, or names a size other than the one the probe
    // learned (a different file behind the URL).
    void exportFromSaved(const SavedDownloadRecord& record);
    void resetDownload();
    // In saved mode: the size the record describes; a probe that learns another known size
    // raises "StreamGone".
    void setExpectedSize(quint64 size) { m_expectedSize = size; }

    QString filename() const { return _filename; }
    const QString& uri() const { return _uri; }
    const QString& finalUri() const { return finalURI; }
    quint32 maxChunks() const { return _maxChunks; }
    quint32 minChunkSize() const { return _minChunkSize; }
    bool isOld() const { return _isOld; }
    quint64 size() const { return _size; }
    bool isSizeKnown() const { return m_sizeKnown; }
    const QList<DownloadChunk*>& chunkList() const { return chunks; }
    quint32 completedCount() const { return loadCount; }
    bool isDownloading() const { return _isDownloading; }
    bool isDownloadReady() const { return _isDownloadReady; }
    bool isConsolidating() const { return m_save != nullptr; }
    bool isInert() const { return m_inert; }
    int probeStatus() const { return m_probeStatus; }
    qint64 bytesLoaded() const;

signals:
    void chunkProgress(const varn::ChunkProgressEvent& event);
    void complete();
    void streamGone();
    void streamLive();
    // No active network interface can reach the URL: nothing was sent and nothing will be.
    void inert();
    // A chunk (index in the list) or the probe (index -1) is retrying after a network error.
    void retrying(int chunkIndex, int attempt, const QString& reason, int delayMs);
    // An error no retry can mend; the download is paused with every byte kept, so it can be
    // saved (a full disk) or given up (a 404, a changed file).
    void failed(const QString& message);
    void consolidationStarted();

private:
    void start();
    void onProbeStatus(const platform::HttpResponse& response);
    void onProbeFailed(DownloadChunk* probe, const QString& message);
    void learnFromProbe(const platform::HttpResponse& response);
    void prepareChunks();
    DownloadChunk* addChunk(const QString& uri, quint64 fromByte, quint64 toByte);
    void onChunkProgress(const ChunkProgressEvent& event);
    void onChunkComplete(DownloadChunk* chunk);
    void onChunkFailed(DownloadChunk* chunk, const QString& message);
    void maybeConsolidate();
    void startConsolidation();
    void onConsolidated();
    void onConsolidationFailed(const QString& message);
    void dropProbe();
    void clearChunks();

    QString _uri;
    quint32 _maxChunks;
    quint32 _minChunkSize;
    bool _isOld;
    quint64 _size = 0;
    bool m_sizeKnown = false;
    QString finalURI;
    QString _filename;
    QList<DownloadChunk*> chunks;
    quint32 loadCount = 0;
    bool _isDownloading = false;
    bool _isDownloadReady = false;

    DownloadChunk* m_probe = nullptr;
    SaveDownload* m_save = nullptr;
    quint64 m_expectedSize = 0;
    bool m_inert = false;
    bool m_completed = false;
    int m_probeStatus = 0;
};

} // namespace varn
