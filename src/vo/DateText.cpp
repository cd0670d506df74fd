/*
 * Writes a moment as a fixed six-part text and reads it back, with its own name tables and digit
 * padding instead of the locale's. format() and parse() are counterparts: the parts are separated
 * by single spaces and the offset travels in the text, so a change to one must be matched in the
 * other. readable() builds on parse() and returns unchanged what it cannot read.
 */
#include "vo/DateText.h"

#include "platform/VarnError.h"

#include <QStringList>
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

// The sign is written apart from the absolute value, so that hours and minutes stay positive:
// -12600 seconds is 210 minutes and gives GMT-0330. Seconds beyond a whole minute are dropped.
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
    // dayOfWeek() counts from 1 for Monday and month() from 1 for January, hence the minus one for
    // the tables.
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

namespace {

int indexOf(const auto& names, const QString& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names.at(i)))
            return int(i);
    }
    return -1;
}

// "GMT+0200" -> 7200; false when it is not of that form.
bool parseOffset(const QString& text, int& seconds) {
    // The length is tested first, so at(3) is in range.
    if (text.size() != 8 || !text.startsWith(QLatin1String("GMT")) ||
        (text.at(3) != QLatin1Char('+') && text.at(3) != QLatin1Char('-')))
        return false;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = text.mid(4, 2).toInt(&hoursOk);
    const int minutes = text.mid(6, 2).toInt(&minutesOk);
    seconds = (hours * 3600 + minutes * 60) * (text.at(3) == QLatin1Char('-') ? -1 : 1);
    return hoursOk && minutesOk;
}

} // namespace

QDateTime DateText::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    int offset = 0;
    // The weekday must be a known name but is not compared with the date.
    if (parts.size() != 6 || indexOf(kWeekdays, parts.at(0)) < 0 ||
        !parseOffset(parts.at(4), offset))
        return {};
    const int month = indexOf(kMonths, parts.at(1)) + 1;
    // Text that is not a number becomes 0, and an unknown month is 0 as well; QDate has no year,
    // month or day 0, so all of these end as an invalid date.
    const QDate date(parts.at(5).toInt(), month, parts.at(2).toInt());
    const QTime time = QTime::fromString(parts.at(3), QStringLiteral("HH:mm:ss"));
    if (month < 1 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QString DateText::readable(const QString& text) {
    const QDateTime moment = parse(text);
    if (!moment.isValid())
        return text;
    const QDate date = moment.date();
    return QStringLiteral("%1 %2 %3 %4, %5:%6")
        .arg(QLatin1String(kWeekdays.at(date.dayOfWeek() - 1)), QString::number(date.day()),
             QLatin1String(kMonths.at(date.month() - 1)), QString::number(date.year()),
             twoDigits(moment.time().hour()), twoDigits(moment.time().minute()));
}

} // namespace varn::vo
