#include "downloadManager/MultiPartDownload.h"

#include "downloadManager/ChunkPlan.h"
#include "downloadManager/DownloadChunk.h"
#include "downloadManager/FileNameRules.h"
#include "downloadManager/ProbeInfo.h"
#include "downloadManager/SaveDownload.h"
#include "platform/LogMasking.h"
#include "platform/NetworkInterfaces.h"
#include "platform/VarnError.h"

#include <QLoggingCategory>

namespace varn {

Q_LOGGING_CATEGORY(lcMultiPartDownload, "MultiPartDownload")

namespace {

constexpr quint64 kMinimumLiveSize = 1024;

} // namespace

MultiPartDownload::MultiPartDownload(const QString& uri, quint32 parts, quint32 minChunkSize,
                                     bool isOld, QObject* parent)
    : QObject(parent), _uri(uri), _maxChunks(qMax<quint32>(1, parts)),
      _minChunkSize(qMax<quint32>(512, minChunkSize)), _isOld(isOld) {
    if (!platform::NetworkInterfaces::canReach(_uri)) {
        // Queued, so that listeners attached right after construction hear it.
        m_inert = true;
        QMetaObject::invokeMethod(this, &MultiPartDownload::inert, Qt::QueuedConnection);
        return;
    }
    start();
}

MultiPartDownload::~MultiPartDownload() {
    delete m_save; // waits for a running consolidation before the chunks go
    m_save = nullptr;
    dropProbe();
    clearChunks();
}

void MultiPartDownload::start() {
    _isDownloading = false;
    _isDownloadReady = false;
    clearChunks();
    qCDebug(lcMultiPartDownload).noquote()
        << QStringLiteral("# uri:%1, maxChunks:%2, minChunkSize:%3")
               .arg(platform::maskUrlCredentials(_uri))
               .arg(_maxChunks)
               .arg(_minChunkSize);
    m_probe = DownloadChunk::makeProbe(_uri, this);
    connect(m_probe, &DownloadChunk::responseStatus, this, &MultiPartDownload::onProbeStatus);
    connect(m_probe, &DownloadChunk::failed, this, &MultiPartDownload::onProbeFailed);
    connect(m_probe, &DownloadChunk::retrying, this,
            [this](DownloadChunk*, int attempt, const QString& reason, int delayMs) {
                emit retrying(-1, attempt, reason, delayMs);
            });
    m_probe->resume();
}

void MultiPartDownload::dropProbe() {
    if (!m_probe)
        return;
    m_probe->disconnect(this);
    m_probe->pause();
    m_probe->deleteLater();
    m_probe = nullptr;
}

void MultiPartDownload::onProbeStatus(const platform::HttpResponse& response) {
    if (!m_probe)
        return;
    // Handled once; the probe's body is not needed, so it is not fetched to its end.
    dropProbe();
    m_probeStatus = response.code;
    for (const auto& [name, value] : response.headers)
        qCDebug(lcMultiPartDownload).noquote()
            << "## " + QString::fromLatin1(name) + " = " +
                   QString::fromLatin1(platform::maskHeaderValue(name, value));
    const ProbeInfo info = ProbeInfo::fromResponse(response);
    const bool emptyFile = response.code == 416 && info.sizeKnown && info.size == 0;
    if (response.code >= 300 && !emptyFile) {
        emit streamGone();
        return;
    }
    learnFromProbe(response);
    if (!_isOld) {
        prepareChunks();
        return;
    }
    const bool sizeChanged = m_expectedSize > 0 && m_sizeKnown && _size != m_expectedSize;
    if (_size < kMinimumLiveSize || sizeChanged)
        emit streamGone();
    else
        emit streamLive();
}

// The probe gives up only on what no retry can mend (a redirect that cannot be followed): there
// is no answer to plan from, so the download ends here.
void MultiPartDownload::onProbeFailed(DownloadChunk*, const QString& message) {
    dropProbe();
    emit failed(message);
}

void MultiPartDownload::learnFromProbe(const platform::HttpResponse& response) {
    finalURI = response.finalUrl;
    QString name = FileNameRules::fromFinalUrl(finalURI);
    const ProbeInfo info = ProbeInfo::fromResponse(response);
    _size = info.size;
    m_sizeKnown = info.sizeKnown;
    if (name.isEmpty()) {
        if (const auto disposition = response.header("Content-Disposition"))
            name = FileNameRules::fromContentDisposition(*disposition);
    }
    _filename = FileNameRules::sanitize(name);
}

void MultiPartDownload::prepareChunks() {
    qCDebug(lcMultiPartDownload).noquote()
        << QStringLiteral("# (%1/%2) < %3").arg(_size).arg(_maxChunks).arg(_minChunkSize);
    // A server that ignores ranges (200) sends the whole file to every request: one part.
    const bool ranges = m_probeStatus == 206;
    const quint32 n = !ranges ? 1 : ChunkPlan::chunkCount(_size, _maxChunks, _minChunkSize);
    const bool empty = m_sizeKnown && _size == 0;
    const QList<ChunkRange> plan = empty ? QList<ChunkRange>() : ChunkPlan::ranges(_size, n);
    _maxChunks = static_cast<quint32>(plan.size());
    qCDebug(lcMultiPartDownload).noquote() << QStringLiteral("# maxChunks: %1").arg(_maxChunks);
    qCDebug(lcMultiPartDownload).noquote()
        << QStringLiteral("# chunkSize: %1").arg(ChunkPlan::chunkSize(_size, n));
    for (const ChunkRange& range : plan)
        addChunk(_uri, range.fromByte, range.toByte)->setExpectedTotal(m_sizeKnown ? _size : 0);
    _isDownloadReady = true;
    if (_isDownloading)
        resume();
}

DownloadChunk* MultiPartDownload::addChunk(const QString& uri, quint64 fromByte, quint64 toByte) {
    auto* chunk = new DownloadChunk(uri, fromByte, toByte, this);
    connect(chunk, &DownloadChunk::chunkProgress, this, &MultiPartDownload::onChunkProgress);
    connect(chunk, &DownloadChunk::complete, this, &MultiPartDownload::onChunkComplete);
    connect(chunk, &DownloadChunk::failed, this, &MultiPartDownload::onChunkFailed);
    connect(chunk, &DownloadChunk::retrying, this,
            [this](DownloadChunk* c, int attempt, const QString& reason, int delayMs) {
                emit retrying(static_cast<int>(chunks.indexOf(c)), attempt, reason, delayMs);
            });
    chunks.append(chunk);
    return chunk;
}

qint64 MultiPartDownload::bytesLoaded() const {
    qint64 sum = 0;
    for (const DownloadChunk* chunk : chunks)
        sum += chunk->bytesLength();
    return sum;
}

void MultiPartDownload::onChunkProgress(const ChunkProgressEvent& event) {
    ChunkProgressEvent copy = event.clone();
    copy.bytesTotal = static_cast<qint64>(_size);
    copy.bytesLoaded = bytesLoaded();
    emit chunkProgress(copy);
}

void MultiPartDownload::onChunkComplete(DownloadChunk* chunk) {
    if (!_isDownloadReady)
        return;
    ++loadCount;
    qCDebug(lcMultiPartDownload).noquote() << QStringLiteral("# chunk complete: %1 - %2 - %3")
                                                  .arg(platform::maskUrlCredentials(_uri))
                                                  .arg(chunk->fromByte())
                                                  .arg(chunk->toByte());
    maybeConsolidate();
}

void MultiPartDownload::onChunkFailed(DownloadChunk*, const QString& message) {
    pause();
    emit failed(message);
}

void MultiPartDownload::maybeConsolidate() {
    if (!_isDownloadReady || m_save || m_completed)
        return;
    // In saved mode the complete chunks report while the list is still being filled.
    const quint32 target = _isOld ? _maxChunks : static_cast<quint32>(chunks.size());
    if (loadCount < target || static_cast<quint32>(chunks.size()) < target)
        return;
    if (chunks.isEmpty() && !_isDownloading)
        return; // an empty file is written once the download is told to run
    startConsolidation();
}

void MultiPartDownload::startConsolidation() {
    qCDebug(lcMultiPartDownload).noquote() << (_isOld ? QStringLiteral("# old download complete")
                                                      : QStringLiteral("# download complete"));
    for (DownloadChunk* chunk : chunks)
        chunk->releaseFile();
    m_save = new SaveDownload(chunks, _filename, this);
    connect(m_save, &SaveDownload::complete, this, &MultiPartDownload::onConsolidated);
    connect(m_save, &SaveDownload::failed, this, &MultiPartDownload::onConsolidationFailed);
    emit consolidationStarted();
}

void MultiPartDownload::onConsolidated() {
    _filename = m_save->writtenName();
    m_save->disconnect(this);
    m_save->deleteLater();
    m_save = nullptr;
    m_completed = true;
    emit complete();
}

void MultiPartDownload::onConsolidationFailed(const QString& message) {
    m_save->disconnect(this);
    m_save->deleteLater();
    m_save = nullptr;
    _isDownloading = false;
    emit failed(message);
}

void MultiPartDownload::resume() {
    _isDownloading = true;
    if (!_isDownloadReady)
        return;
    for (DownloadChunk* chunk : chunks)
        chunk->resume();
    maybeConsolidate();
}

void MultiPartDownload::pause() {
    _isDownloading = false;
    if (!_isDownloadReady)
        return;
    for (DownloadChunk* chunk : chunks)
        chunk->pause();
}

SavedDownloadRecord MultiPartDownload::getObjectToSave() {
    if (m_save)
        throw VarnError(QStringLiteral("the download is being assembled and cannot be saved now"));
    if (!_isDownloadReady || static_cast<quint32>(chunks.size()) != _maxChunks || chunks.isEmpty())
        throw VarnError(QStringLiteral("the download has not started yet, so there is nothing to "
                                       "save"));
    SavedDownloadRecord record{_uri, _maxChunks, {}};
    for (DownloadChunk* chunk : chunks)
        record.entries.append(chunk->getObjectToSave());
    return record;
}

SavedDownloadRecord MultiPartDownload::currentState() const {
    if (!_isDownloadReady || static_cast<quint32>(chunks.size()) != _maxChunks || chunks.isEmpty())
        throw VarnError(QStringLiteral("the download has not started yet"));
    SavedDownloadRecord record{_uri, _maxChunks, {}};
    for (const DownloadChunk* chunk : chunks) {
        record.entries.append(chunk->currentEntry());
        if (record.entries.last().bytes.isEmpty())
            throw VarnError(QStringLiteral("a part of the download has no file yet"));
    }
    return record;
}

void MultiPartDownload::exportFromSaved(const SavedDownloadRecord& record) {
    const SavedDownloadRecord checked = SavedDownloadRecord::fromVariantMap(record.toVariantMap());
    const quint64 recordSize = checked.fileSize();
    if (m_sizeKnown && recordSize > 0 && _size != recordSize) {
        emit streamGone();
        return;
    }
    resetDownload();
    _isDownloadReady = true;
    _maxChunks = checked.maxChunks;
    for (const ChunkEntry& entry : checked.entries) {
        DownloadChunk* chunk = addChunk(checked.uri, entry.fromByte, entry.toByte);
        chunk->setExpectedTotal(recordSize);
        chunk->exportFromSaved(entry);
    }
    maybeConsolidate();
}

void MultiPartDownload::resetDownload() {
    _isDownloading = false;
    _isDownloadReady = false;
    loadCount = 0;
    clearChunks();
}

void MultiPartDownload::clearChunks() {
    for (DownloadChunk* chunk : chunks) {
        chunk->disconnect(this);
        delete chunk;
    }
    chunks.clear();
}

} // namespace varn
