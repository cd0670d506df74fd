#include "downloadManager/HeldBytesCheck.h"

#include "downloadManager/ChunkResponsePolicy.h"
#include "platform/HttpRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace varn {
namespace {

constexpr int kRetryDelayMs = 500;

// Bytes held in order by one file: those of the download from `offset` on.
struct Stretch {
    quint64 offset = 0;
    QString file;
    quint64 fileOffset = 0;
    quint64 length = 0;
};

quint64 rangeLength(const ChunkEntry& e) {
    return e.toByte >= e.fromByte ? e.toByte - e.fromByte + 1 : 0;
}

// An entry in the part file holds the first `bytesLength` bytes of its range at their own
// offsets; an older build's chunk file holds them from its start, as many as its size.
std::optional<Stretch> stretchOf(const ChunkEntry& e) {
    Stretch s{e.fromByte, e.bytes, e.fromByte, 0};
    const quint64 range = rangeLength(e);
    if (e.isInPartFile()) {
        s.length = std::min<quint64>(quint64(e.bytesLength), range);
    } else {
        s.fileOffset = 0;
        const qint64 size = QFileInfo(e.bytes).size();
        s.length =
            e.downloadStatus ? range : std::min<quint64>(quint64(qMax<qint64>(0, size)), range);
    }
    if (s.length == 0 || s.file.isEmpty())
        return std::nullopt;
    return s;
}

QList<Stretch> stretchesOf(const SavedDownloadRecord& record) {
    QList<Stretch> stretches;
    for (const ChunkEntry& e : record.entries) {
        if (const auto s = stretchOf(e))
            stretches.append(*s);
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
    return stretches;
}

// Where a stretch of kSampleBytes (or the whole stretch, when shorter) lies around `at`, a
// position counted over the held bytes only: inside the one stretch that holds it.
std::pair<const Stretch*, quint64> locate(const QList<Stretch>& stretches, quint64 at) {
    quint64 before = 0;
    for (const Stretch& s : stretches) {
        if (at < before + s.length || &s == &stretches.last()) {
            const quint64 length = std::min<quint64>(HeldBytesCheck::kSampleBytes, s.length);
            const quint64 within = std::min(at - before, s.length - length);
            return {&s, within};
        }
        before += s.length;
    }
    return {nullptr, 0};
}

QByteArray readHeld(const Stretch& s, quint64 within, quint64 length) {
    QFile file(s.file);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(s.fileOffset + within)))
        return {};
    return file.read(qint64(length));
}

} // namespace

QList<HeldBytesCheck::Sample> HeldBytesCheck::samplesOf(const SavedDownloadRecord& record) {
    const QList<Stretch> stretches = stretchesOf(record);
    quint64 total = 0;
    for (const Stretch& s : stretches)
        total += s.length;
    QList<Sample> samples;
    if (total == 0)
        return samples;
    // The first bytes held and the last ones (total lands at the end of the last stretch) come
    // first; those spread between are asked only where they overlap neither.
    const quint64 step = total / quint64(kMaxSamples - 1);
    QList<quint64> wanted{0, total};
    for (int i = 1; i < kMaxSamples - 1; ++i)
        wanted.append(step * quint64(i));
    for (const quint64 at : wanted) {
        const auto [stretch, within] = locate(stretches, at);
        if (!stretch)
            continue;
        const quint64 offset = stretch->offset + within;
        const quint64 length = std::min<quint64>(kSampleBytes, stretch->length);
        const bool overlaps = std::any_of(samples.begin(), samples.end(), [&](const Sample& s) {
            return offset < s.offset + quint64(s.held.size()) && s.offset < offset + length;
        });
        if (overlaps)
            continue; // a small download has fewer stretches to ask
        const QByteArray held = readHeld(*stretch, within, length);
        if (!held.isEmpty())
            samples.append({offset, held});
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.offset < b.offset; });
    return samples;
}

HeldBytesCheck::HeldBytesCheck(QString url, QList<Sample> samples, quint64 fileSize,
                               QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_samples(std::move(samples)), m_fileSize(fileSize) {}

HeldBytesCheck::~HeldBytesCheck() {
    finishRequest();
}

void HeldBytesCheck::start() {
    askNext();
}

void HeldBytesCheck::askNext() {
    if (m_done)
        return;
    if (m_next >= m_samples.size()) {
        m_done = true;
        emit passed();
        return;
    }
    const Sample& s = m_samples.at(m_next);
    const quint64 last = s.offset + quint64(s.held.size()) - 1;
    platform::HttpRequestOptions options;
    options.url = m_url;
    options.headers.append(
        {"Range", QStringLiteral("bytes=%1-%2").arg(s.offset).arg(last).toLatin1()});
    options.memoryLimit = s.held.size();
    // The answer must be the range asked for, of a file of the size the record describes, as a
    // part of the download would have to take it.
    const ChunkResponsePolicy policy{s.offset, last, s.offset, m_fileSize, false, {}};
    options.acceptor = [policy](const platform::HttpResponse& r) { return policy.decide(r); };
    m_request.reset(new platform::HttpRequest(options, this));
    connect(m_request.get(), &platform::HttpRequest::completed, this, &HeldBytesCheck::onCompleted);
    connect(m_request.get(), &platform::HttpRequest::failed, this, &HeldBytesCheck::onFailed);
    m_request->start();
}

void HeldBytesCheck::onCompleted() {
    const QByteArray answered = m_request ? m_request->body() : QByteArray();
    finishRequest();
    const Sample& s = m_samples.at(m_next);
    if (answered != s.held) {
        refuse(QStringLiteral("the URL serves another file: its bytes %1 to %2 differ from the "
                              "bytes already fetched; the saved download is kept as it was")
                   .arg(s.offset)
                   .arg(s.offset + quint64(s.held.size()) - 1));
        return;
    }
    ++m_next;
    m_attempts = 0;
    askNext();
}

void HeldBytesCheck::onFailed(const platform::HttpFailure& failure) {
    finishRequest();
    if (failure.kind == platform::HttpFailure::Rejected && failure.status == 200) {
        m_done = true;
        emit passed();
        return;
    }
    if (ChunkResponsePolicy::isRetryable(failure) && ++m_attempts < kAttempts) {
        QTimer::singleShot(kRetryDelayMs, this, &HeldBytesCheck::askNext);
        return;
    }
    if (failure.fileChanged) {
        refuse(QStringLiteral("the URL serves another file (%1); the saved download is kept as it "
                              "was")
                   .arg(failure.message));
        return;
    }
    refuse(QStringLiteral("the URL's bytes could not be compared with the bytes already fetched "
                          "(%1); the saved download is kept as it was")
               .arg(failure.message));
}

void HeldBytesCheck::finishRequest() {
    if (!m_request)
        return;
    m_request->disconnect(this);
    m_request->close();
    m_request.reset();
}

void HeldBytesCheck::refuse(const QString& reason) {
    m_done = true;
    emit refused(reason);
}

} // namespace varn
