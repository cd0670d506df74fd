#include "vo/DateText.h"

#include "platform/VarnError.h"

#include <array>
#include <cstdlib>

namespace varn::vo {

namespace {

// Fixed English names: the system locale must not change a stored text.
constexpr std::array<const char*, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString offsetText(int offsetSeconds) {
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("GMT") + (offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           twoDigits(minutes / 60) + twoDigits(minutes % 60);
}

} // namespace

QString DateText::format(const QDateTime& moment) {
    if (!moment.isValid())
        throw VarnError(QStringLiteral("An invalid date has no date text"));
    const QDate date = moment.date();
    const QTime time = moment.time();
    return QStringLiteral("%1 %2 %3 %4:%5:%6 %7 %8")
        .arg(QLatin1String(kWeekdays.at(date.dayOfWeek() - 1)),
             QLatin1String(kMonths.at(date.month() - 1)), QString::number(date.day()),
             twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()),
             offsetText(moment.offsetFromUtc()),
             QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
}

QString DateText::now() {
    return format(QDateTime::currentDateTime());
}

} // namespace varn::vo
