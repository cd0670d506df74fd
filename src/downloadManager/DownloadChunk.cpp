/*
 * Takes one byte range from its first request to completion, a retry or a final failure. resume()
 * starts a request unless one runs or the range is already held, and the request's signals come
 * back to onProgress(), onCompleted() and onFailed(). These set m_held from the count the request
 * reports, and the next request starts at m_fromByte + m_held, so that count decides where a
 * retry, pause or reconnect goes on. setPartFile() or exportFromSaved() must come before the first
 * request, or ensureFile() gives the chunk a file of its own. A probe skips this byte accounting.
 */
#include "downloadManager/DownloadChunk.h"

#include "downloadManager/ChunkPlan.h"
#include "downloadManager/ChunkResponsePolicy.h"
#include "platform/ChunkStore.h"
#include "platform/HttpRequest.h"
#include "platform/VarnError.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>

namespace varn {

Q_LOGGING_CATEGORY(lcDownloadChunk, "DownloadChunk")

namespace {

// The last byte is inclusive, so a probe asks for 1025 bytes, hence the + 1 in its memory limit.
constexpr quint64 kProbeLast = 1024;

FailureKind kindOf(const platform::HttpFailure& failure) {
    switch (failure.kind) {
    case platform::HttpFailure::WriteFailed:
        // A used-up quota counts as a full disk; other write errors are storage failures.
        return failure.osError == ENOSPC || failure.osError == EDQUOT ? FailureKind::DiskFull
                                                                      : FailureKind::Storage;
    case platform::HttpFailure::Rejected:
        return failure.fileChanged ? FailureKind::ChangedFile : FailureKind::Rejected;
    case platform::HttpFailure::Encoding:
    case platform::HttpFailure::Permanent:
        return FailureKind::Rejected;
    case platform::HttpFailure::Network:
        break;
    }
    return FailureKind::NetworkExhausted;
}

} // namespace

DownloadChunk::DownloadChunk(QString uri, quint64 fromByte, quint64 toByte, QObject* parent)
    : QObject(parent), m_uri(std::move(uri)), m_fromByte(fromByte), m_toByte(toByte) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DownloadChunk::resume);
}

// The request is closed before the file is removed, so that it no longer writes there. A part
// file, or a file that a record names, has m_fileOwned false and stays.
DownloadChunk::~DownloadChunk() {
    m_retryTimer.stop();
    if (m_request)
        m_request->close();
    if (m_fileOwned && !m_path.isEmpty())
        QFile::remove(m_path);
}

platform::LaterPtr<DownloadChunk> DownloadChunk::makeProbe(const QString& uri, QObject* parent) {
    platform::LaterPtr<DownloadChunk> probe(new DownloadChunk(uri, 0, kProbeLast, parent));
    probe->m_probe = true;
    return probe;
}

void DownloadChunk::setPartFile(const QString& path) {
    m_path = path;
    m_inPartFile = true;
    m_fileOwned = false; // the download owns its part file
}

// A file known to be 4294967296 bytes long can have the same range, 0-4294967295, as an ordinary
// one with an end; only the missing total tells the two apart.
bool DownloadChunk::isOpenEnded() const {
    return m_toByte == ChunkPlan::NO_LENGTH_END && m_fromByte == 0 && m_expectedTotal == 0;
}

// The wait between two attempts counts as running too.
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
    // A chunk paused after its last byte but before its completion gets here. Asking again would
    // send a range that starts past its end, such as bytes=2000-1999.
    if (!m_probe && !isOpenEnded() && m_held >= rangeLength()) {
        m_held = rangeLength();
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
    // The closing count has to be stored before noteRequestEnd(), which works out the average from
    // m_held.
    const qint64 held = m_request->close();
    if (!m_probe) {
        takeHeld(held);
        noteRequestEnd();
    }
    m_request.reset();
}

void DownloadChunk::takeHeld(qint64 held) {
    // Without the lower bound a count of -1 would become a huge unsigned number.
    m_held = static_cast<quint64>(qMax<qint64>(0, held));
    m_bytesLength = static_cast<qint64>(m_held);
}

void DownloadChunk::startRequest() {
    try {
        if (!m_probe)
            ensureFile();
    } catch (const VarnError& e) {
        emit failed(this, FailureKind::Storage, e.message());
        return;
    }
    const quint64 first = m_fromByte + m_held;
    qCDebug(lcDownloadChunk).noquote()
        << QStringLiteral("Range, bytes=%1-%2").arg(first).arg(m_toByte);
    m_rate.reset(); // a new connection: the last one's rate says little about it
    // The meter is fed totals held, not increments, so it needs the starting count as its first
    // sample.
    m_rate.note(m_held);
    m_requestStart = RateMeter::Clock::now();
    m_requestStartHeld = m_held;
    m_request.reset(new platform::HttpRequest(requestOptions(first), this));
    const platform::HttpRequest* request = m_request.get();
    connect(request, &platform::HttpRequest::responseStatus, this, &DownloadChunk::responseStatus);
    connect(request, &platform::HttpRequest::progress, this, &DownloadChunk::onProgress);
    connect(request, &platform::HttpRequest::completed, this, &DownloadChunk::onCompleted);
    connect(request, &platform::HttpRequest::failed, this, &DownloadChunk::onFailed);
    m_request->start();
}

platform::HttpRequestOptions DownloadChunk::requestOptions(quint64 first) const {
    platform::HttpRequestOptions options;
    options.url = m_uri;
    options.protocols = m_protocols;
    options.headers.append(
        {"Range", QStringLiteral("bytes=%1-%2").arg(first).arg(m_toByte).toLatin1()});
    // A probe gets no file and no acceptor, so ChunkResponsePolicy does not judge its answer.
    if (m_probe) {
        options.memoryLimit = static_cast<qint64>(kProbeLast + 1);
        return options;
    }
    options.sinkPath = m_path;
    // The offset is where the range starts in the file; the bytes held travel separately in
    // sinkHeld. For bytes 1000-1999 with 400 held, the offset is 1000 in a part file and 0 in a
    // file of its own, and sinkHeld is 400 in both.
    options.sinkOffset = static_cast<qint64>(fileOffset());
    options.sinkHeld = static_cast<qint64>(m_held);
    // A part file deleted under the download must not come back holding this chunk's bytes only
    // while the others go on into the deleted one: the download would be split over two files.
    options.createSink = !m_inPartFile;
    options.spaceGuard = m_spaceGuard;
    // The open-ended chunk's range is a placeholder for "all of it": its region has no end.
    options.limit = isOpenEnded() ? -1 : static_cast<qint64>(rangeLength());
    const ChunkResponsePolicy policy{m_fromByte,      m_toByte,      first,
                                     m_expectedTotal, isOpenEnded(), m_validator};
    // The lambda holds a copy of the policy, so the answer is judged by the range that was asked
    // for, even if shrinkTo() moves m_toByte meanwhile.
    options.acceptor = [policy](const platform::HttpResponse& r) { return policy.decide(r); };
    return options;
}

// Does not count as a failure, so the backoff stays as it is. During a retry wait there is nothing
// to close, and the timer starts the next request anyway.
void DownloadChunk::reconnect() {
    if (!m_request || !m_request->isRunning())
        return;
    dropRequest();
    startRequest();
}

std::optional<double> DownloadChunk::recentRate() const {
    if (m_request && m_request->isRunning())
        return m_rate.rate();
    return m_lastRate;
}

// What the request that ended moved, on average: a request too short for the meter still says
// how fast its connection was.
void DownloadChunk::noteRequestEnd() {
    const double seconds =
        std::chrono::duration<double>(RateMeter::Clock::now() - m_requestStart).count();
    // A request that gained nothing leaves the earlier rate in place. One that went from 1,000,000
    // to 3,000,000 bytes in 4 seconds gives 500,000.
    if (seconds > 0 && m_held > m_requestStartHeld)
        m_lastRate = static_cast<double>(m_held - m_requestStartHeld) / seconds;
}

quint64 DownloadChunk::shrinkTo(quint64 length) {
    // Bytes already held are not given up, and at least one byte remains, so m_toByte cannot fall
    // below m_fromByte.
    length = qMax<quint64>(qMax<quint64>(length, m_held), 1);
    if (length >= rangeLength())
        return m_toByte;
    if (m_request && m_request->isRunning())
        length = static_cast<quint64>(m_request->shrinkSinkTo(static_cast<qint64>(length)));
    // The request may answer with more than was asked: for 1000-1999 cut to 300 bytes while it
    // writes up to 450, the range ends at 1449. qMin keeps the range from growing.
    m_toByte = qMin(m_toByte, m_fromByte + length - 1);
    return m_toByte;
}

void DownloadChunk::onProgress(qint64 held) {
    if (m_probe)
        return;
    takeHeld(held);
    m_rate.note(m_held);
    // After a failure with 100,000 bytes held, the backoff hears of progress only from 165,536 on.
    if (m_held >= m_heldAtFailure + MEANINGFUL_PROGRESS)
        m_backoff.progressed();
    emitProgress();
}

void DownloadChunk::onCompleted(qint64 held) {
    // Let go before a signal goes out, so that a listener calling resume() or pause() does not
    // meet the ended request.
    m_request.reset();
    if (m_probe) {
        emit complete(this);
        return;
    }
    takeHeld(held);
    noteRequestEnd();
    // An open-ended chunk has no length to compare with, so the end of its request counts as the
    // end of the file. For the others rangeLength() is read now and includes any shrinking.
    if (isOpenEnded() || m_held == rangeLength()) {
        becomeComplete();
        return;
    }
    scheduleRetry(
        QStringLiteral("the connection ended after %1 of %2 bytes").arg(m_held).arg(rangeLength()));
}

void DownloadChunk::onFailed(const platform::HttpFailure& failure) {
    m_request.reset();
    if (!m_probe) {
        takeHeld(failure.sinkBytes);
        noteRequestEnd();
    }
    if (ChunkResponsePolicy::isRetryable(failure))
        scheduleRetry(failure.message, failure.retryAfterSeconds);
    else
        emit failed(this, kindOf(failure), failure.message);
}

// Short answers and retryable failures both come here. The chunk sets no limit on attempts itself;
// a listener of retrying() has to give up by pausing it.
void DownloadChunk::scheduleRetry(const QString& reason, std::optional<qint64> retryAfterSeconds) {
    m_heldAtFailure = m_held;
    const int delay = m_backoff.failed(retryAfterSeconds);
    // Started first: a listener that gives up pauses the chunk, which stops it.
    m_retryTimer.start(delay);
    emit retrying(this, m_backoff.failures(), reason, delay);
}

void DownloadChunk::becomeComplete() {
    m_completeObject = ChunkEntry{true, m_fromByte, m_toByte, m_path, static_cast<qint64>(m_held)};
    // For a file of its own, -1 says that the file's size is the count; only a part file's entry
    // carries a number.
    if (!m_inPartFile)
        m_completeObject->bytesLength = -1;
    m_bytesLength =
        isOpenEnded() ? static_cast<qint64>(m_held) : static_cast<qint64>(rangeLength());
    emit complete(this);
}

void DownloadChunk::emitProgress() {
    ChunkProgressEvent event(ChunkProgressEvent::CHUNK_PROGRESS, true, true);
    event.chunkBytesLoaded = static_cast<qint64>(m_held);
    // For an open-ended chunk this is the placeholder's length, 4294967296, and not a real size.
    event.chunkBytesTotal = static_cast<qint64>(rangeLength());
    event.target2 = this;
    emit chunkProgress(event);
}

// A chunk on its own keeps its bytes in a file of its own, made when it first needs one.
void DownloadChunk::ensureFile() {
    if (!m_path.isEmpty())
        return;
    m_path = platform::ChunkStore::instance().createFile();
    m_fileOwned = true;
    m_held = 0;
}

ChunkEntry DownloadChunk::getObjectToSave() {
    if (isComplete()) {
        m_fileOwned = false;
        return *m_completeObject;
    }
    // Pausing first makes the count final. ensureFile() then runs even if nothing is held, so that
    // the entry names a file.
    pause();
    ensureFile();
    m_fileOwned = false;
    return currentEntry();
}

ChunkEntry DownloadChunk::currentEntry() const {
    if (isComplete())
        return *m_completeObject;
    // Makes no file, unlike getObjectToSave(), so the path is empty for a chunk that has not
    // needed one yet.
    return ChunkEntry{false, m_fromByte, m_toByte, m_path,
                      m_inPartFile ? static_cast<qint64>(m_held) : -1};
}

void DownloadChunk::exportFromSaved(const ChunkEntry& entry) {
    m_path = entry.bytes;
    m_inPartFile = entry.isInPartFile();
    m_fileOwned = false; // the record names it
    // The entry's own fromByte and toByte are not read: the chunk must have been built with the
    // same range. qMin is needed because trustedCount() returns the size from before its cut, so a
    // file of 1500 bytes for a range of 1000 counts as 1000.
    m_held = isOpenEnded() ? trustedCount(entry) : qMin(trustedCount(entry), rangeLength());
    m_bytesLength = static_cast<qint64>(m_held);
    // Without a length, an open-ended chunk relies on the saved status, and a file of its own must
    // still exist. A bounded chunk ignores the status and goes by the count alone.
    const bool whole = isOpenEnded()
                           ? entry.downloadStatus && (m_inPartFile || QFile::exists(m_path))
                           : m_held == rangeLength();
    if (!whole)
        return;
    m_completeObject = ChunkEntry{true, m_fromByte, m_toByte, m_path, entry.bytesLength};
    m_bytesLength =
        isOpenEnded() ? static_cast<qint64>(m_held) : static_cast<qint64>(rangeLength());
    // Goes out during the call, so a listener has to be connected before it.
    emit complete(this);
}

// A part file's entry says how many of its bytes to trust; a file of its own (older records)
// holds the range's first bytes, as many as its size, and is cut to its range.
quint64 DownloadChunk::trustedCount(const ChunkEntry& entry) {
    if (entry.isInPartFile())
        return static_cast<quint64>(entry.bytesLength);
    const QFileInfo info(entry.bytes);
    // A missing file counts as nothing held, so the range is fetched from its first byte.
    if (!info.isFile())
        return 0;
    const quint64 size = static_cast<quint64>(info.size());
    if (!isOpenEnded() && size > rangeLength())
        QFile::resize(entry.bytes, static_cast<qint64>(rangeLength()));
    return size;
}

} // namespace varn
