#pragma once

#include <QDateTime>
#include <QString>

namespace varn::vo {

// The one text form of a date that is stored and shown (queue names and dates, entry dates,
// download dates): "Wed Dec 23 13:05:07 GMT+0000 2026". English names whatever the locale, the
// day without a leading zero, a 24-hour clock, the offset from universal time as sign and four
// digits. Only screens parse them back, to show them in a shorter form.
class DateText {
public:
    // The moment in the time zone or offset that `moment` carries; an invalid one throws
    // VarnError.
    static QString format(const QDateTime& moment);
    // The current local time.
    static QString now();
    // The moment a date text names, with its offset; invalid when `text` is not of that form.
    static QDateTime parse(const QString& text);
    // How a screen shows a stored date text: "Wed 23 Dec 2026, 13:05", in the offset it was
    // stored with; a text of another form is shown as it is.
    static QString readable(const QString& text);
};

} // namespace varn::vo
