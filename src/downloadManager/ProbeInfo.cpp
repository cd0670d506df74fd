/*
 * Turns the headers of a probe's answer into a file size, keeping three outcomes apart: a known
 * size, an unknown one and an impossible one. The headers are gathered first, then Content-Range
 * is judged before Content-Length, because its total describes the whole file while a length may
 * cover only a part. Both go through the same digit parser, so the 2^63 limit holds for each.
 */
#include "downloadManager/ProbeInfo.h"

#include <limits>

namespace varn {
namespace {

constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max());

QString impossible(const QByteArray& name, const QByteArray& value) {
    return QStringLiteral("the server names a size no file can have (%1: %2)")
        .arg(QString::fromLatin1(name), QString::fromLatin1(value.left(80)));
}

} // namespace

bool ProbeInfo::isDigits(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::optional<quint64> ProbeInfo::parseNumber(const QByteArray& text) {
    if (!isDigits(text))
        return std::nullopt;
    quint64 value = 0;
    for (char c : text.trimmed()) {
        const quint64 digit = static_cast<quint64>(c - '0');
        // Tests before multiplying, so value never passes the limit: 922337203685477580 followed
        // by 7 gives exactly 2^63 - 1, while a following 8 is refused.
        if (value > (kLimit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

ProbeInfo::RangeTotal ProbeInfo::rangeTotal(const QByteArray& contentRange) {
    const qsizetype slash = contentRange.lastIndexOf('/');
    if (slash < 0)
        return {};
    const QByteArray total = contentRange.mid(slash + 1).trimmed();
    if (total == "*")
        return {true, std::nullopt};
    const std::optional<quint64> n = parseNumber(total);
    return n ? RangeTotal{true, n} : RangeTotal{};
}

ProbeInfo ProbeInfo::fromResponse(const platform::HttpResponse& response) {
    std::optional<QByteArray> length;
    std::optional<QByteArray> range;
    for (const auto& [name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value;
        else if (name.compare("Content-Range", Qt::CaseInsensitive) == 0)
            range = value;
    }
    ProbeInfo info;
    info.rangesServed = response.code == 206;
    std::optional<quint64> total;
    if (range) {
        const RangeTotal parsed = rangeTotal(*range);
        if (!parsed.valid) {
            info.impossibleSize = impossible("Content-Range", *range);
            return info;
        }
        // Returns before Content-Length is read, which would pass off the part's length as the
        // file's; rangesServed is already set.
        if (!parsed.total)
            return info;
        total = parsed.total;
    }
    if (response.code == 416)
        return range && total == 0ULL ? ProbeInfo{0, true, false, {}} : info;
    const std::optional<quint64> partLength = length ? parseNumber(*length) : std::nullopt;
    // Digits that fail to parse can only be too large; text such as "abc" falls through as
    // unknown.
    if (length && !partLength && isDigits(*length)) {
        info.impossibleSize = impossible("Content-Length", *length);
        return info;
    }
    // For "bytes 0-0/5000" with a length of 1 this gives 5000.
    info.size = qMax(total.value_or(0), partLength.value_or(0));
    info.sizeKnown = total.has_value() || partLength.has_value();
    return info;
}

} // namespace varn
