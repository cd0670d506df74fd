#include "downloadManager/ProbeInfo.h"

namespace varn {

std::optional<quint64> ProbeInfo::parseNumber(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 19)
        return std::nullopt;
    quint64 value = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<quint64>(c - '0');
    }
    return value;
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
    quint64 total = 0;
    if (range) {
        const auto parsed = parseNumber(range->mid(range->lastIndexOf('/') + 1));
        if (!parsed)
            return info;
        total = *parsed;
    }
    if (response.code == 416)
        return range && total == 0 ? ProbeInfo{0, true, false} : info;
    const std::optional<quint64> partLength = length ? parseNumber(*length) : std::nullopt;
    info.size = qMax(total, partLength.value_or(0));
    info.sizeKnown = range.has_value() || partLength.has_value();
    return info;
}

} // namespace varn
