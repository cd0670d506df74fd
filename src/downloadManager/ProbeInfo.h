#pragma once

#include "platform/HttpTypes.h"

#include <QString>

namespace varn {

// What the probe's answer says about the file.
struct ProbeInfo {
    quint64 size = 0;          // 0 when unknown (and for an empty file, see sizeKnown)
    bool sizeKnown = false;    // a length header gave the size
    bool rangesServed = false; // 206: the server serves byte ranges
    // Non-empty: the answer names a size no file can have (a Content-Range total that is not a
    // number or "*", a total or length of 2^63 or more); why, for people. The size is then
    // neither known nor unknown: the answer is refused.
    QString impossibleSize;

    // The larger of the Content-Range total and the Content-Length; header names compare
    // without regard to case, and a later header of a name replaces an earlier one. A
    // Content-Range whose total is "*" means the size is unknown, whatever the Content-Length
    // (that is then the length of the part, not of the file). A Content-Length that is not a
    // number at all is an unknown size. A 416 naming a total of 0 is the answer for an empty
    // file.
    static ProbeInfo fromResponse(const platform::HttpResponse& response);
    // Decimal digits only, surrounding blanks allowed, below 2^63 (every size and position must
    // fit a file offset); anything else is not a number.
    static std::optional<quint64> parseNumber(const QByteArray& text);
    // Decimal digits only (surrounding blanks allowed), of any length: a number, however large.
    static bool isDigits(const QByteArray& text);

    // The total of a Content-Range value ("bytes a-b/t", "bytes */t"): `valid` false when it
    // names no possible size; `total` empty when it is "*" (unknown).
    struct RangeTotal {
        bool valid = false;
        std::optional<quint64> total;
    };
    static RangeTotal rangeTotal(const QByteArray& contentRange);
};

} // namespace varn
