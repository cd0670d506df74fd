#include "downloadManager/DownloadChunk.h"

#include "downloadManager/ChunkPlan.h"
#include "downloadManager/ChunkResponsePolicy.h"
#include "platform/ChunkStore.h"
#include "platform/HttpRequest.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace varn {

Q_LOGGING_CATEGORY(lcDownloadChunk, "DownloadChunk")

namespace {

constexpr quint64 kProbeLast = 1024;

qint64 fileSizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

} // namespace

DownloadChunk::DownloadChunk(QString uri, quint64 fromByte, quint64 toByte, QObject* parent)
    : QObject(parent), m_uri(std::move(uri)), m_fromByte(fromByte), m_toByte(toByte) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DownloadChunk::resume);
}

DownloadChunk::~DownloadChunk() {
    m_retryTimer.stop();
    if (m_request)
        m_request->close();
    if (m_fileOwned && !m_path.isEmpty())
        QFile::remove(m_path);
}

DownloadChunk* DownloadChunk::makeProbe(const QString& uri, QObject* parent) {
    auto* probe = new DownloadChunk(uri, 0, kProbeLast, parent);
    probe->m_probe = true;
    return probe;
}

bool DownloadChunk::isOpenEnded() const {
    return m_toByte == ChunkPlan::NO_LENGTH_END && m_fromByte == 0 && m_expectedTotal == 0;
}

bool DownloadChunk::isRunning() const {
    return (m_request && m_request->isRunning()) || m_retryTimer.isActive();
}

void DownloadChunk::resume() {
    if (isComplete())
        return;
    // A request that is running already asks for the first byte not held; starting it over
    // would only cost a connection.
    if (m_request && m_request->isRunning())
        return;
    m_retryTimer.stop();
    dropRequest();
    if (!m_probe && !isOpenEnded() && m_held >= rangeLength()) {
        try {
            if (m_held > rangeLength())
                cutFileTo(rangeLength());
        } catch (const VarnError& e) {
            emit failed(this, e.message());
            return;
        }
        m_bytesLength = static_cast<qint64>(m_held);
        emitProgress();
        becomeComplete();
        return;
    }
    startRequest();
}

void DownloadChunk::pause() {
    m_retryTimer.stop();
    dropRequest();
}

void DownloadChunk::dropRequest() {
    if (!m_request)
        return;
    const qint64 held = m_request->close();
    if (!m_probe) {
        m_held = static_cast<quint64>(held);
        m_bytesLength = held;
    }
    m_request->deleteLater();
    m_request = nullptr;
}

void DownloadChunk::startRequest() {
    try {
        if (!m_probe)
            ensureFile();
    } catch (const VarnError& e) {
        emit failed(this, e.message());
        return;
    }
    const quint64 first = m_fromByte + m_held;
    platform::HttpRequestOptions options;
    options.url = m_uri;
    options.headers.append(
        {"Range", QStringLiteral("bytes=%1-%2").arg(first).arg(m_toByte).toLatin1()});
    if (m_probe) {
        options.memoryLimit = static_cast<qint64>(kProbeLast + 1);
    } else {
        options.sinkPath = m_path;
        options.limit = static_cast<qint64>(rangeLength());
        const ChunkResponsePolicy policy{m_fromByte, m_toByte, first, m_expectedTotal,
                                         isOpenEnded()};
        options.acceptor = [policy](const platform::HttpResponse& r) { return policy.decide(r); };
    }
    qCDebug(lcDownloadChunk).noquote()
        << QStringLiteral("Range, bytes=%1-%2").arg(first).arg(m_toByte);
    m_request = new platform::HttpRequest(std::move(options), this);
    connect(m_request, &platform::HttpRequest::responseStatus, this,
            &DownloadChunk::responseStatus);
    connect(m_request, &platform::HttpRequest::progress, this, &DownloadChunk::onProgress);
    connect(m_request, &platform::HttpRequest::completed, this, &DownloadChunk::onCompleted);
    connect(m_request, &platform::HttpRequest::failed, this, &DownloadChunk::onFailed);
    m_request->start();
}

void DownloadChunk::onProgress(qint64 held) {
    if (m_probe)
        return;
    if (static_cast<quint64>(held) > m_held)
        m_backoff.progressed();
    m_held = static_cast<quint64>(held);
    m_bytesLength = held;
    emitProgress();
}

void DownloadChunk::onCompleted(qint64 held) {
    if (m_request) {
        m_request->deleteLater();
        m_request = nullptr;
    }
    if (m_probe) {
        emit complete(this);
        return;
    }
    m_held = static_cast<quint64>(held);
    m_bytesLength = held;
    if (isOpenEnded() || m_held == rangeLength()) {
        becomeComplete();
        return;
    }
    scheduleRetry(
        QStringLiteral("the connection ended after %1 of %2 bytes").arg(m_held).arg(rangeLength()));
}

void DownloadChunk::onFailed(const platform::HttpFailure& failure) {
    if (m_request) {
        m_request->deleteLater();
        m_request = nullptr;
    }
    if (!m_probe) {
        m_held = static_cast<quint64>(failure.sinkBytes);
        m_bytesLength = failure.sinkBytes;
    }
    if (ChunkResponsePolicy::isRetryable(failure))
        scheduleRetry(failure.message);
    else
        emit failed(this, failure.message);
}

void DownloadChunk::scheduleRetry(const QString& reason) {
    const int delay = m_backoff.failed();
    emit retrying(this, m_backoff.failures(), reason, delay);
    m_retryTimer.start(delay);
}

void DownloadChunk::becomeComplete() {
    m_completeObject = ChunkEntry{true, m_fromByte, m_toByte, m_path};
    m_bytesLength =
        isOpenEnded() ? static_cast<qint64>(m_held) : static_cast<qint64>(rangeLength());
    emit complete(this);
}

void DownloadChunk::emitProgress() {
    ChunkProgressEvent event(ChunkProgressEvent::CHUNK_PROGRESS, true, true);
    event.chunkBytesLoaded = static_cast<qint64>(m_held);
    event.chunkBytesTotal = static_cast<qint64>(rangeLength());
    event.target2 = this;
    emit chunkProgress(event);
}

void DownloadChunk::ensureFile() {
    if (!m_path.isEmpty())
        return;
    m_path = platform::ChunkStore::instance().createFile();
    m_fileOwned = true;
    m_held = 0;
}

void DownloadChunk::cutFileTo(quint64 length) {
    if (!QFile::resize(m_path, static_cast<qint64>(length)))
        throw VarnError(QStringLiteral("cannot cut the chunk file %1").arg(m_path));
    m_held = length;
}

ChunkEntry DownloadChunk::getObjectToSave() {
    if (isComplete()) {
        m_fileOwned = false;
        return *m_completeObject;
    }
    pause();
    ensureFile();
    ChunkEntry entry{false, m_fromByte, m_toByte, m_path};
    // The record owns the file now; if this chunk runs again it starts a new one from fromByte.
    m_path.clear();
    m_fileOwned = true;
    m_held = 0;
    m_bytesLength = 0;
    return entry;
}

ChunkEntry DownloadChunk::currentEntry() const {
    if (isComplete())
        return *m_completeObject;
    return ChunkEntry{false, m_fromByte, m_toByte, m_path};
}

void DownloadChunk::exportFromSaved(const ChunkEntry& entry) {
    const qint64 size = fileSizeOf(entry.bytes);
    const bool whole = isOpenEnded() ? size >= 0 : size == static_cast<qint64>(rangeLength());
    if (entry.downloadStatus && whole) {
        m_completeObject = entry;
        m_path = entry.bytes;
        m_fileOwned = false; // the record names it; the consolidation deletes it
        m_held = static_cast<quint64>(size);
        m_bytesLength = isOpenEnded() ? size : static_cast<qint64>(rangeLength());
        emit complete(this);
        return;
    }
    // Incomplete, or "complete" with a file of the wrong length: continue after its last byte;
    // a missing file means the range starts again.
    m_path.clear();
    m_held = 0;
    if (size >= 0) {
        m_path = platform::ChunkStore::instance().adopt(entry.bytes);
        m_fileOwned = true;
        m_held = static_cast<quint64>(size);
        if (!isOpenEnded() && m_held > rangeLength())
            cutFileTo(rangeLength());
    }
    m_bytesLength = static_cast<qint64>(m_held);
    resume();
}

} // namespace varn
