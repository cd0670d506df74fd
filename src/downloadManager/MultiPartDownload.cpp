#include "downloadManager/MultiPartDownload.h"

#include "downloadManager/ChunkPlan.h"
#include "downloadManager/DownloadChunk.h"
#include "downloadManager/DownloadError.h"
#include "downloadManager/FileNameRules.h"
#include "downloadManager/PartFile.h"
#include "downloadManager/ProbeInfo.h"
#include "downloadManager/RecordStorage.h"
#include "downloadManager/SaveDownload.h"
#include "downloadManager/SplitChoice.h"
#include "platform/DiskSpace.h"
#include "platform/LogMasking.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

namespace varn {

Q_LOGGING_CATEGORY(lcMultiPartDownload, "MultiPartDownload")

namespace {

constexpr quint64 kMinimumLiveSize = 1024;
constexpr int kTickMs = 1000;
constexpr quint32 kMaxParallel = 64;

bool isRetryableStatus(int code) {
    return code == 408 || code == 429 || code >= 500;
}

} // namespace

MultiPartDownload::MultiPartDownload(const QString& uri, quint32 parts, quint32 minChunkSize,
                                     bool isOld, QObject* parent, const QByteArray& protocols)
    : QObject(parent), _uri(uri), _maxChunks(qMax<quint32>(1, parts)),
      _minChunkSize(qMax<quint32>(512, minChunkSize)), _isOld(isOld),
      m_parallel(qMin(_maxChunks, kMaxParallel)), m_protocols(protocols) {
    m_probeTimer.setSingleShot(true);
    connect(&m_probeTimer, &QTimer::timeout, this, &MultiPartDownload::start);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &MultiPartDownload::onTick);
    if (!platform::NetworkInterfaces::canReach(_uri)) {
        // Queued, so that listeners attached right after construction hear it.
        m_state = State::Inert;
        QMetaObject::invokeMethod(this, &MultiPartDownload::inert, Qt::QueuedConnection);
        return;
    }
    start();
}

MultiPartDownload::~MultiPartDownload() {
    m_save.reset(); // waits for a running consolidation before the chunks go
    dropProbe();
    clearChunks();
    // A clean end: whatever must outlive the process is in a saved record by now.
    m_manifest.remove();
}

// Asks (again) in Probing or Starting, which it keeps.
void MultiPartDownload::start() {
    clearChunks();
    qCDebug(lcMultiPartDownload).noquote()
        << QStringLiteral("# uri:%1, maxChunks:%2, minChunkSize:%3")
               .arg(platform::maskUrlCredentials(_uri))
               .arg(_maxChunks)
               .arg(_minChunkSize);
    m_probe = DownloadChunk::makeProbe(_uri, this);
    m_probe->setProtocols(m_protocols);
    connect(m_probe.get(), &DownloadChunk::responseStatus, this, &MultiPartDownload::onProbeStatus);
    connect(m_probe.get(), &DownloadChunk::retrying, this,
            [this](DownloadChunk*, int, const QString& reason, int delayMs) {
                noteRetry(-1, ++m_probeFailures, reason, delayMs);
            });
    // The probe gives up only on what no retry can mend (a redirect that cannot be followed, a
    // certificate that does not verify): there is no answer to plan from.
    connect(m_probe.get(), &DownloadChunk::failed, this,
            [this](DownloadChunk*, FailureKind kind, const QString& message) {
                dropProbe();
                failNow(kind, message);
            });
    m_probe->resume();
}

void MultiPartDownload::dropProbe() {
    if (!m_probe)
        return;
    m_probe->disconnect(this);
    m_probe->pause();
    m_probe.reset();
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
        onProbeRefused(response);
        return;
    }
    if (!info.impossibleSize.isEmpty()) {
        failNow(FailureKind::Rejected, info.impossibleSize);
        return;
    }
    learnFromProbe(response);
    if (!_isOld) {
        prepareChunks();
        return;
    }
    const quint64 expected = m_expectedSize.value_or(0);
    const bool sizeChanged = expected > 0 && m_sizeKnown && _size != expected;
    // A record of unknown size goes on from its bytes by a range request, so only a server that
    // serves ranges can continue it.
    const bool openEndedLive = m_expectedSize == 0ULL && !m_sizeKnown && servesRanges();
    if ((_size < kMinimumLiveSize && !openEndedLive) || sizeChanged)
        emit streamGone();
    else
        emit streamLive();
}

// A server that is busy or failing now (408, 429, 5xx) is asked again like a chunk would be;
// only a lasting refusal means the URL is gone. The owner counts the attempts and gives up.
void MultiPartDownload::onProbeRefused(const platform::HttpResponse& response) {
    if (!isRetryableStatus(response.code)) {
        emit streamGone();
        return;
    }
    const int delay = m_probeBackoff.failed(response.retryAfterSeconds());
    if (noteRetry(-1, ++m_probeFailures, QStringLiteral("HTTP %1").arg(response.code), delay))
        m_probeTimer.start(delay);
}

// Within the limit the retry is announced and goes ahead (true); past it the download fails
// with every byte kept.
bool MultiPartDownload::noteRetry(int chunkIndex, int attempt, const QString& reason, int delayMs) {
    if (m_retryLimit < 0 || attempt <= m_retryLimit) {
        emit retrying(chunkIndex, attempt, reason, delayMs);
        return true;
    }
    const QString what = chunkIndex < 0 ? QStringLiteral("the first request")
                                        : QStringLiteral("part %1").arg(chunkIndex + 1);
    m_probeTimer.stop();
    dropProbe();
    failNow(FailureKind::NetworkExhausted, QStringLiteral("giving up on %1 after %2 retries: %3")
                                               .arg(what)
                                               .arg(m_retryLimit)
                                               .arg(reason));
    return false;
}

void MultiPartDownload::learnFromProbe(const platform::HttpResponse& response) {
    finalURI = response.finalUrl;
    QString name = FileNameRules::fromFinalUrl(finalURI);
    const ProbeInfo info = ProbeInfo::fromResponse(response);
    _size = info.size;
    m_sizeKnown = info.sizeKnown;
    m_validator = FileValidator::of(response);
    if (name.isEmpty()) {
        if (const auto disposition = response.header("Content-Disposition"))
            name = FileNameRules::fromContentDisposition(*disposition);
    }
    _filename = FileNameRules::sanitize(name);
}

// A known size must fit the free space, less the reserve, before anything is planned.
bool MultiPartDownload::checkRoom() {
    const QString folder = platform::Paths::documentsDir();
    const auto free = platform::DiskSpace::available(folder);
    if (!m_sizeKnown || !free)
        return true;
    const quint64 reserve = platform::DiskSpace::reserve(folder);
    const quint64 usable = *free > reserve ? *free - reserve : 0;
    if (_size <= usable)
        return true;
    failNow(FailureKind::DiskFull,
            QStringLiteral("the file is %1 bytes, but %2 has only %3 bytes free (%4 are kept "
                           "free for the device)")
                .arg(_size)
                .arg(folder)
                .arg(*free)
                .arg(reserve));
    return false;
}

void MultiPartDownload::failNow(FailureKind kind, const QString& message) {
    pause();
    emit failed(kind, message);
}

void MultiPartDownload::makePartFile() {
    m_part = PartFile::create(platform::Paths::documentsDir(), m_sizeKnown ? _size : 0);
}

void MultiPartDownload::prepareChunks() {
    if (!checkRoom())
        return;
    try {
        makePartFile();
    } catch (const DownloadError& e) {
        failNow(e.kind(), e.message());
        return;
    }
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
    for (const ChunkRange& range : plan) {
        DownloadChunk* chunk = addChunk(_uri, range.fromByte, range.toByte);
        chunk->setExpectedTotal(m_sizeKnown ? _size : 0);
        chunk->setExpectedValidator(m_validator);
        chunk->setPartFile(m_part->path());
    }
    guardChunks();
    // Running before the listeners hear it: what they do (a pause) decides, as it would later.
    m_state = m_state == State::Starting ? State::Running : State::Ready;
    writeManifest();
    emit ready();
    if (m_state == State::Running)
        resume();
}

DownloadChunk* MultiPartDownload::addChunk(const QString& uri, quint64 fromByte, quint64 toByte,
                                           qsizetype at) {
    auto* chunk = new DownloadChunk(uri, fromByte, toByte, this);
    chunks.emplace(at < 0 ? chunks.end() : chunks.begin() + at, chunk);
    chunk->setProtocols(m_protocols);
    connect(chunk, &DownloadChunk::chunkProgress, this, &MultiPartDownload::onChunkProgress);
    connect(chunk, &DownloadChunk::complete, this, &MultiPartDownload::onChunkComplete);
    connect(chunk, &DownloadChunk::failed, this, &MultiPartDownload::onChunkFailed);
    connect(chunk, &DownloadChunk::retrying, this,
            [this](DownloadChunk* c, int attempt, const QString& reason, int delayMs) {
                noteRetry(static_cast<int>(indexOf(c)), attempt, reason, delayMs);
            });
    return chunk;
}

qsizetype MultiPartDownload::indexOf(const DownloadChunk* chunk) const {
    const auto it = std::find_if(chunks.begin(), chunks.end(),
                                 [chunk](const auto& c) { return c.get() == chunk; });
    return it == chunks.end() ? -1 : it - chunks.begin();
}

QList<DownloadChunk*> MultiPartDownload::chunkList() const {
    QList<DownloadChunk*> list;
    list.reserve(static_cast<qsizetype>(chunks.size()));
    for (const auto& chunk : chunks)
        list.append(chunk.get());
    return list;
}

qint64 MultiPartDownload::bytesLoaded() const {
    qint64 sum = 0;
    for (const auto& chunk : chunks)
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
    if (!isPlanned())
        return;
    ++loadCount;
    qCDebug(lcMultiPartDownload).noquote() << QStringLiteral("# chunk complete: %1 - %2 - %3")
                                                  .arg(platform::maskUrlCredentials(_uri))
                                                  .arg(chunk->fromByte())
                                                  .arg(chunk->toByte());
    if (static_cast<quint32>(chunks.size()) == _maxChunks) {
        writeManifest();
        if (m_state == State::Running)
            startWaitingChunks();
    }
    maybeConsolidate();
}

void MultiPartDownload::onChunkFailed(DownloadChunk*, FailureKind kind, const QString& message) {
    failNow(kind, message);
}

// The writes into the part file keep the reserve free (its space guard, checked before every
// write on the I/O thread); the chunks carry the guard from their first request.
void MultiPartDownload::guardChunks() {
    m_part->spaceGuard()->keepFree = platform::DiskSpace::reserve(platform::Paths::documentsDir());
    for (const auto& chunk : chunks)
        chunk->setSpaceGuard(m_part->spaceGuard());
}

// While running, the manifest follows the bytes, and a connection left free (no part was worth
// splitting when the last one ended: the rates were not known yet) takes work again.
void MultiPartDownload::onTick() {
    writeManifest();
    if (m_state != State::Running)
        return;
    replaceSlowConnections();
    startWaitingChunks();
}

// Only where the bytes held can be continued by a range request: a server that serves no ranges
// would send the whole file again.
void MultiPartDownload::replaceSlowConnections() {
    if (!servesRanges() || !m_sizeKnown)
        return;
    QList<DownloadChunk*> running;
    QList<SlowPartWatch::Part> parts;
    for (const auto& chunk : chunks) {
        if (!chunk->isRunning() || chunk->isComplete())
            continue;
        running.append(chunk.get());
        parts.append({chunk.get(), chunk->recentRate(), chunk->rangeLength() - chunk->held()});
    }
    for (const qsizetype i : m_slowWatch.look(parts, MIN_SPLIT_BYTES)) {
        qCDebug(lcMultiPartDownload).noquote()
            << QStringLiteral("# slow connection replaced: %1-%2")
                   .arg(running.at(i)->fromByte())
                   .arg(running.at(i)->toByte());
        running.at(i)->reconnect();
    }
}

// A snapshot that claims more than the last flushed one is written only after a flush of the
// part file that started after the snapshot was taken (every byte it counts was acknowledged by
// then), off the event thread; one flush at a time, so the cost stays one flush a second.
void MultiPartDownload::writeManifest() {
    if (!atChunkStage() || !m_part)
        return;
    SavedDownloadRecord snapshot;
    try {
        snapshot = currentState();
    } catch (const VarnError&) {
        return; // not ready to be described yet: the next tick tries again
    }
    const quint64 seq = ++m_snapshotSeq;
    if (claimsOnlyFlushed(snapshot)) {
        writeSnapshot(seq, snapshot);
        return;
    }
    if (m_flush.isBusy()) {
        m_manifestPending = true;
        return;
    }
    m_flush.start(m_part->syncHandle(), [this, seq, snapshot](bool ok) {
        if (ok && seq > m_writtenSeq)
            m_flushed = snapshot.entries;
        if (ok)
            writeSnapshot(seq, snapshot);
        if (std::exchange(m_manifestPending, false))
            writeManifest();
    });
}

void MultiPartDownload::writeSnapshot(quint64 seq, const SavedDownloadRecord& snapshot) {
    if (seq <= m_writtenSeq || !atChunkStage() || !m_part)
        return;
    m_writtenSeq = seq;
    m_manifest.write(snapshot, m_recoveryTag);
}

// Entries that claim no byte, or no more of the same range of the same file than a flushed
// snapshot did, need no flush.
// Both lists are in the order of their ranges; an entry is matched by its range.
bool MultiPartDownload::claimsOnlyFlushed(const SavedDownloadRecord& snapshot) const {
    qsizetype i = 0;
    for (const ChunkEntry& e : snapshot.entries) {
        if (e.bytesLength <= 0)
            continue;
        while (i < m_flushed.size() && m_flushed.at(i).fromByte < e.fromByte)
            ++i;
        if (i >= m_flushed.size())
            return false;
        const ChunkEntry& f = m_flushed.at(i);
        if (f.bytes != e.bytes || f.fromByte != e.fromByte || f.toByte != e.toByte ||
            f.bytesLength < e.bytesLength)
            return false;
    }
    return true;
}

void MultiPartDownload::setRecoveryTag(const QVariantMap& tag) {
    m_recoveryTag = tag;
    writeManifest();
}

void MultiPartDownload::maybeConsolidate() {
    if (!atChunkStage())
        return;
    // In saved mode the complete chunks report while the list is still being filled.
    const quint32 target = _isOld ? _maxChunks : static_cast<quint32>(chunks.size());
    if (loadCount < target || static_cast<quint32>(chunks.size()) < target)
        return;
    if (chunks.empty() && m_state != State::Running)
        return; // an empty file is written once the download is told to run
    startConsolidation();
}

void MultiPartDownload::startConsolidation() {
    qCDebug(lcMultiPartDownload).noquote() << (_isOld ? QStringLiteral("# old download complete")
                                                      : QStringLiteral("# download complete"));
    m_tick.stop();
    for (const auto& chunk : chunks)
        chunk->releaseFile();
    // The child of this download too: one released to deleteLater goes with it at the latest.
    m_save = std::make_unique<SaveDownload>(chunkList(), _filename, m_part.get(), this, QString(),
                                            m_checksum);
    connect(m_save.get(), &SaveDownload::complete, this, &MultiPartDownload::onConsolidated);
    connect(m_save.get(), &SaveDownload::failed, this, &MultiPartDownload::onConsolidationFailed);
    m_state = State::Assembling;
    emit consolidationStarted();
}

void MultiPartDownload::onConsolidated() {
    _filename = m_save->writtenName();
    m_save->disconnect(this);
    m_save.release()->deleteLater();
    m_state = State::Complete;
    // The part file's temporary name and the manifest naming it keep leading to the finished
    // file while the listeners write the records that say it is done: a process killed before
    // then recovers a record that finishes without a byte fetched. A listener may delete the
    // download.
    const QPointer<MultiPartDownload> alive(this);
    emit complete();
    if (!alive)
        return;
    m_manifest.remove();
    m_part.reset();
}

void MultiPartDownload::onConsolidationFailed(FailureKind kind, const QString& message) {
    m_save->disconnect(this);
    m_save.release()->deleteLater();
    m_state = State::Paused;
    writeManifest();
    emit failed(kind, message);
}

void MultiPartDownload::resume() {
    if (m_state == State::Probing)
        m_state = State::Starting;
    if (!atChunkStage())
        return;
    m_state = State::Running;
    m_tick.start();
    startWaitingChunks();
    maybeConsolidate();
}

// Chunks run in list order, at most m_parallel at a time; the rest wait for one to end.
void MultiPartDownload::startWaitingChunks() {
    quint32 running = 0;
    for (const auto& chunk : chunks)
        running += chunk->isRunning() ? 1 : 0;
    for (const auto& chunk : chunks) {
        if (running >= m_parallel)
            break;
        if (chunk->isComplete() || chunk->isRunning())
            continue;
        chunk->resume();
        running += chunk->isRunning() ? 1 : 0;
    }
    // No chunk waits any more: a free connection takes over the end of a running part.
    while (running < m_parallel && splitLatestPart())
        ++running;
}

// Only a file of known size from a server that serves ranges, all in the one part file, while
// it runs; and never past the plan's bound of entries.
bool MultiPartDownload::canSplit() const {
    return m_state == State::Running && m_part && m_sizeKnown && servesRanges() &&
           _maxChunks < ChunkPlan::MAX_CHUNK_COUNT;
}

// The running part expected to end last gives up the end of its range to a new part (see
// SplitChoice). The new part's entry is in the crash manifest before its connection starts, and
// the shrunk part never writes past its new end, so a kill at any instant resumes each range
// from the bytes its entry claims and nothing is fetched twice.
bool MultiPartDownload::splitLatestPart() {
    if (!canSplit())
        return false;
    QList<DownloadChunk*> running;
    QList<SplitChoice::Part> parts;
    QList<std::optional<double>> rates; // of every part, ended ones included: a new connection's
    for (const auto& chunk : chunks) {
        rates.append(chunk->recentRate());
        if (!chunk->isRunning() || chunk->isComplete() || chunk->filePath() != m_part->path())
            continue;
        running.append(chunk.get());
        parts.append({chunk->rangeLength() - chunk->held(), chunk->recentRate()});
    }
    const auto split = SplitChoice::choose(parts, SplitChoice::medianRate(rates),
                                           qMax<quint64>(MIN_SPLIT_BYTES, _minChunkSize));
    if (!split)
        return false;
    DownloadChunk* from = running.at(split->index);
    const quint64 oldEnd = from->toByte();
    const quint64 newEnd = from->shrinkTo(from->held() + split->keep);
    if (newEnd >= oldEnd)
        return false; // it had written to its end already
    DownloadChunk* part = addChunk(from->uri(), newEnd + 1, oldEnd, indexOf(from) + 1);
    part->setExpectedTotal(_size);
    part->setExpectedValidator(m_validator);
    part->setPartFile(m_part->path());
    part->setSpaceGuard(m_part->spaceGuard());
    _maxChunks = static_cast<quint32>(chunks.size());
    ++m_splits;
    qCDebug(lcMultiPartDownload).noquote()
        << QStringLiteral("# split: %1-%2 keeps, %3-%4 to a new part")
               .arg(from->fromByte())
               .arg(newEnd)
               .arg(newEnd + 1)
               .arg(oldEnd);
    writeSplitManifest();
    part->resume();
    return part->isRunning();
}

// The manifest after a split, written at once: the new ranges, each claiming only what the last
// flushed snapshot claimed of it (a shrunk range keeps its start, so its claim carries over; the
// new range claims nothing), so no flush is needed before it.
void MultiPartDownload::writeSplitManifest() {
    SavedDownloadRecord snapshot;
    try {
        snapshot = currentState();
    } catch (const VarnError&) {
        return;
    }
    qsizetype f = 0;
    for (ChunkEntry& e : snapshot.entries) {
        while (f < m_flushed.size() && m_flushed.at(f).fromByte < e.fromByte)
            ++f;
        const bool same = f < m_flushed.size() && m_flushed.at(f).fromByte == e.fromByte &&
                          m_flushed.at(f).bytes == e.bytes;
        const qint64 claimed = same ? qMax<qint64>(0, m_flushed.at(f).bytesLength) : 0;
        if (e.bytesLength > claimed) {
            e.bytesLength = claimed;
            e.downloadStatus = false;
        }
    }
    m_flushed = snapshot.entries;
    writeSnapshot(++m_snapshotSeq, snapshot);
}

void MultiPartDownload::pause() {
    if (m_state == State::Starting)
        m_state = State::Probing;
    if (!atChunkStage())
        return;
    if (m_state == State::Running)
        m_state = State::Paused;
    m_tick.stop();
    for (const auto& chunk : chunks)
        chunk->pause();
    writeManifest();
}

SavedDownloadRecord MultiPartDownload::getObjectToSave() {
    if (m_state == State::Assembling)
        throw VarnError(QStringLiteral("the download is being assembled and cannot be saved now"));
    if (m_state == State::Complete)
        throw VarnError(QStringLiteral("the download is complete, so there is nothing to save"));
    if (!isPlanned() || static_cast<quint32>(chunks.size()) != _maxChunks || !m_part)
        throw VarnError(QStringLiteral("the download has not started yet, so there is nothing to "
                                       "save"));
    pause();
    keepBytesOfDeletedPartFile();
    // Every count below was acknowledged before this flush began.
    m_part->sync();
    SavedDownloadRecord record{_uri, _maxChunks, {}, m_validator, m_parallel, m_checksum};
    for (const auto& chunk : chunks)
        record.entries.append(chunk->getObjectToSave());
    m_part->setDeleteOnClose(false);
    return record;
}

void MultiPartDownload::dropSaved(bool namedElsewhere) {
    if (m_part && !namedElsewhere)
        m_part->setDeleteOnClose(true);
}

// Someone deleted the part file's name: its bytes would go with this process, so they move into
// a new part file, which the record and the chunks then name.
void MultiPartDownload::keepBytesOfDeletedPartFile() {
    if (!m_part->isUnlinked())
        return;
    std::unique_ptr<PartFile> copy = m_part->copyAsNew();
    for (const auto& chunk : chunks)
        chunk->setPartFile(copy->path());
    m_part->setDeleteOnClose(false); // its old name may be the copy's by now
    m_part = std::move(copy);
    writeManifest();
}

SavedDownloadRecord MultiPartDownload::currentState() const {
    if (!isPlanned() || static_cast<quint32>(chunks.size()) != _maxChunks || !m_part ||
        m_state == State::Complete)
        throw VarnError(QStringLiteral("the download has not started yet or is complete"));
    SavedDownloadRecord record{_uri, _maxChunks, {}, m_validator, m_parallel, m_checksum};
    for (const auto& chunk : chunks)
        record.entries.append(chunk->currentEntry());
    if (record.entries.isEmpty())
        record.entries.append(ChunkEntry{true, 0, ChunkPlan::NO_LENGTH_END, m_part->path(), 0});
    return record;
}

void MultiPartDownload::exportFromSaved(const SavedDownloadRecord& record) {
    SavedDownloadRecord checked = SavedDownloadRecord::fromVariantMap(record.toVariantMap());
    const quint64 recordSize = checked.fileSize();
    if (m_sizeKnown && recordSize > 0 && _size != recordSize)
        throw DownloadError(FailureKind::ChangedFile,
                            QStringLiteral("the file behind the URL is now %1 bytes, not %2")
                                .arg(_size)
                                .arg(recordSize));
    if (const auto change = checked.validator.changeIn(m_validator))
        throw DownloadError(FailureKind::ChangedFile, *change);
    resetDownload();
    if (!m_claimed || m_claimed->entries.size() != checked.entries.size())
        claimSaved(checked);
    // The bytes as the claim found them (the URL may have been replaced since), in at most about
    // ChunkPlan::MAX_CHUNK_COUNT entries: older builds planned one per 150 MB.
    checked.entries = ChunkPlan::regroup(m_claimed->entries, recordSize);
    m_claimed.reset();
    // Bytes copied out of an older record's chunk files are flushed before a record claims them.
    if (!m_importedFiles.isEmpty())
        m_part->sync();
    m_flushed = checked.entries; // on the disk already: a record claimed them
    m_state = State::Ready;
    _maxChunks = static_cast<quint32>(checked.entries.size());
    m_parallel = qMin(checked.parallel > 0 ? checked.parallel : _maxChunks, kMaxParallel);
    for (const ChunkEntry& entry : checked.entries) {
        DownloadChunk* chunk = addChunk(checked.uri, entry.fromByte, entry.toByte);
        chunk->setExpectedTotal(recordSize);
        chunk->setExpectedValidator(m_validator);
        chunk->exportFromSaved(entry);
    }
    guardChunks();
    m_part->reserveRoom(recordSize, m_part->spaceGuard()->keepFree);
    writeManifest();
    for (const QString& file : std::as_const(m_importedFiles))
        QFile::remove(file);
    m_importedFiles.clear();
    emit ready();
    maybeConsolidate();
}

void MultiPartDownload::claimSaved(const SavedDownloadRecord& record) {
    SavedDownloadRecord checked = SavedDownloadRecord::fromVariantMap(record.toVariantMap());
    m_part.reset();
    AdoptedStorage storage = adoptRecordStorage(checked, platform::Paths::documentsDir());
    m_part = std::move(storage.part);
    m_finishedBefore = m_part && m_part->isFinished();
    m_importedFiles = storage.importedFiles;
    m_claimed = checked;
}

void MultiPartDownload::releaseStorage() {
    if (m_state == State::Assembling)
        return; // the assembly owns the file until it reports
    dropProbe();
    pause();
    for (const auto& chunk : chunks)
        chunk->releaseFile();
    m_manifest.remove();
    m_part.reset();
}

void MultiPartDownload::resetDownload() {
    if (m_state != State::Complete)
        m_state = State::Probing;
    loadCount = 0;
    m_tick.stop();
    clearChunks();
}

void MultiPartDownload::clearChunks() {
    for (const auto& chunk : chunks) {
        chunk->disconnect(this);
        chunk->pause();
    }
    chunks.clear();
}

} // namespace varn
