#pragma once

#include "platform/HttpTypes.h"

namespace varn {

// What the probe's answer says about the file.
struct ProbeInfo {
    quint64 size = 0;          // 0 when unknown (and for an empty file, see sizeKnown)
    bool sizeKnown = false;    // a length header gave the size
    bool rangesServed = false; // 206: the server serves byte ranges

    // The larger of the Content-Range total and the Content-Length; header names compare
    // without regard to case, and a later header of a name replaces an earlier one. A
    // Content-Range whose total is not a number ("*") means the size is unknown, whatever the
    // Content-Length (that is then the length of the part, not of the file). A 416 naming a
    // total of 0 is the answer for an empty file.
    static ProbeInfo fromResponse(const platform::HttpResponse& response);
    // Decimal digits only, surrounding blanks allowed; anything else is not a number.
    static std::optional<quint64> parseNumber(const QByteArray& text);
};

} // namespace varn
