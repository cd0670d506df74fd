#pragma once

#include <QDateTime>
#include <QString>

namespace varn::vo {

// The one text form of a date that is stored and shown (queue names and dates, entry dates,
// download dates): "Wed Dec 23 13:05:07 GMT+0000 2026". English names whatever the locale, the
// day without a leading zero, a 24-hour clock, the offset from universal time as sign and four
// digits. Nothing parses these texts back.
class DateText {
public:
    // The moment in the time zone or offset that `moment` carries; an invalid one throws
    // VarnError.
    static QString format(const QDateTime& moment);
    // The current local time.
    static QString now();
};

} // namespace varn::vo
