/*
 * Judges the status and headers of an answer to a range request, and returns a verdict that also
 * tells the writer how to store the body. decide() compares the file's version on a 200 or 206
 * first, then hands a 206 to decidePartial() and a 200 to decideWhole(); other statuses are
 * refused. isRetryable() comes into play later, once a request has failed, and works from the
 * failure alone.
 */
#include "downloadManager/ChunkResponsePolicy.h"

#include "downloadManager/ProbeInfo.h"

namespace varn {
namespace {

platform::SinkDecision refuse(const QString& reason) {
    platform::SinkDecision d;
    d.accept = false;
    d.reason = reason;
    return d;
}

// kindOf() in DownloadChunk.cpp reads this flag to report a rejected answer as ChangedFile instead
// of Rejected.
platform::SinkDecision refuseChanged(const QString& reason) {
    platform::SinkDecision d = refuse(reason);
    d.fileChanged = true;
    return d;
}

struct ContentRange {
    quint64 first = 0;
    quint64 last = 0;
    std::optional<quint64> total;
};

// "bytes a-b/t" (t may be "*"); positions and total below 2^63.
std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    QByteArray v = value.trimmed();
    if (!v.startsWith("bytes "))
        return std::nullopt;
    // Drops the six characters of "bytes ", so the positions below count from the rest:
    // "0-1023/5000" has its dash at 1 and its slash at 6, and mid(2, 4) is "1023".
    v = v.mid(6).trimmed();
    const qsizetype dash = v.indexOf('-');
    const qsizetype slash = v.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    const auto first = ProbeInfo::parseNumber(v.left(dash));
    const auto last = ProbeInfo::parseNumber(v.mid(dash + 1, slash - dash - 1));
    // A total that is neither "*" nor a possible size makes the whole header invalid: reading it
    // as unknown would take an impossible file as one of unknown length.
    const ProbeInfo::RangeTotal total = ProbeInfo::rangeTotal(v);
    if (!first || !last || *last < *first || !total.valid)
        return std::nullopt;
    return ContentRange{*first, *last, total.total};
}

} // namespace

platform::SinkDecision ChunkResponsePolicy::decide(const platform::HttpResponse& response) const {
    // Runs before the range checks, so that another version is reported as a changed file even
    // where its range would be refused too.
    if (response.code == 206 || response.code == 200) {
        if (const auto change = validator.changeIn(FileValidator::of(response)))
            return refuseChanged(*change);
    }
    if (response.code == 206)
        return decidePartial(response);
    if (response.code == 200)
        return decideWhole(response);
    if (response.code == 416)
        return refuseChanged(
            QStringLiteral("the server cannot serve bytes %1-%2 (HTTP 416): the file "
                           "has changed")
                .arg(firstByte)
                .arg(toByte));
    return refuse(QStringLiteral("HTTP %1").arg(response.code));
}

platform::SinkDecision ChunkResponsePolicy::decidePartial(const platform::HttpResponse& r) const {
    const auto header = r.header("Content-Range");
    const auto range = header ? parseContentRange(*header) : std::nullopt;
    if (!range)
        return refuse(QStringLiteral("the server answered a range without a valid Content-Range"));
    // A chunk for bytes 1000-1999 needs an answer that ends at exactly 1999; the open-ended one
    // may end earlier because its toByte is only a placeholder.
    const bool endOk = openEnded ? range->last <= toByte : range->last == toByte;
    if (range->first != firstByte || !endOk)
        return refuse(QStringLiteral("the server sent bytes %1-%2 for bytes %3-%4")
                          .arg(range->first)
                          .arg(range->last)
                          .arg(firstByte)
                          .arg(toByte));
    // An unknown total ("*") is an empty optional and equals no number, so it is refused too once
    // the size is known.
    if (expectedTotal > 0 && range->total != expectedTotal)
        return refuseChanged(
            QStringLiteral("the file has changed: its size is now %1, not %2")
                .arg(range->total ? QString::number(*range->total) : QStringLiteral("unknown"))
                .arg(expectedTotal));
    platform::SinkDecision d;
    // Counts from fromByte, not firstByte, as the limit includes the bytes held: a chunk for
    // 1000-1999 that holds 400 asks from 1400 and still gets a limit of 1000.
    d.limit = static_cast<qint64>(range->last - fromByte + 1);
    return d;
}

platform::SinkDecision ChunkResponsePolicy::decideWhole(const platform::HttpResponse& r) const {
    if (fromByte != 0)
        return refuse(QStringLiteral("the server no longer serves parts of the file (it answers "
                                     "bytes %1-%2 with the whole file), so this download cannot "
                                     "be finished from this URL")
                          .arg(fromByte)
                          .arg(toByte));
    if (expectedTotal > 0) {
        const auto length = r.header("Content-Length");
        const auto n = length ? ProbeInfo::parseNumber(*length) : std::nullopt;
        // A missing or unreadable length passes; only a number that differs from the known size
        // shows a change.
        if (n && *n != expectedTotal)
            return refuseChanged(QStringLiteral("the file has changed: its size is now %1, not %2")
                                     .arg(*n)
                                     .arg(expectedTotal));
    }
    platform::SinkDecision d;
    d.truncate = firstByte != fromByte;
    // The body is the whole file, so a chunk for bytes 0-999 limits it to its own 1000 bytes; -1
    // sets no end.
    d.limit = openEnded ? -1 : rangeLength();
    return d;
}

bool ChunkResponsePolicy::isRetryable(const platform::HttpFailure& failure) {
    switch (failure.kind) {
    case platform::HttpFailure::Network:
        return true;
    case platform::HttpFailure::Rejected:
        // 408 and 429 are the 4xx codes that ask the client to try again; another one, such as
        // 404, is final.
        return failure.status >= 500 || failure.status == 408 || failure.status == 429;
    case platform::HttpFailure::Permanent:
    case platform::HttpFailure::WriteFailed:
    case platform::HttpFailure::Encoding:
        return false;
    }
    return false;
}

} // namespace varn
