// The stored date text: field order, padding, English names and the offset's sign and digits.
#include "platform/VarnError.h"
#include "vo/DateText.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using varn::vo::DateText;

// One table of moments and texts drives both directions: format() must write the text from the
// moment, and parse() must get the same moment back from the text. The other tests cover what
// surrounds that: process-wide settings, the clock, and input that has no valid date.
class test_DateText : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void ignoresTheLocale();
    void nowIsLocalTime();
    void invalidDateIsRefused();
    void parsedBackAndShownShorter_data();
    void parsedBackAndShownShorter();
    void textsOfAnotherFormAreShownAsTheyAre();
};

void test_DateText::format_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");
    // The offset is in seconds east of UTC and stays fixed, so no row depends on the time zone
    // data of the machine.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int offset) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offset));
    };
    QTest::newRow("zero offset") << at(2026, 12, 23, 13, 5, 7, 0)
                                 << "Wed Dec 23 13:05:07 GMT+0000 2026";
    // 5 * 3600 + 30 * 60 is 19800 seconds, written as +0530: hours and minutes, not a decimal
    // fraction. The day stays a single digit.
    QTest::newRow("positive offset, half hour")
        << at(2024, 3, 1, 0, 0, 0, 5 * 3600 + 30 * 60) << "Fri Mar 1 00:00:00 GMT+0530 2024";
    // -12600 seconds must give -0330, with one sign for the whole offset; taking the remainder of
    // a negative number would make the minutes negative too.
    QTest::newRow("negative offset")
        << at(2023, 7, 9, 23, 59, 59, -(3 * 3600 + 30 * 60)) << "Sun Jul 9 23:59:59 GMT-0330 2023";
    // Day 5 is not padded while 9:08:07 is, so the two rules are seen side by side.
    QTest::newRow("large positive offset")
        << at(2025, 1, 5, 9, 8, 7, 14 * 3600) << "Sun Jan 5 09:08:07 GMT+1400 2025";
    QTest::newRow("large negative offset")
        << at(2025, 10, 31, 12, 0, 0, -12 * 3600) << "Fri Oct 31 12:00:00 GMT-1200 2025";
    QTest::newRow("monday, february")
        << at(2021, 2, 15, 7, 1, 2, 3600) << "Mon Feb 15 07:01:02 GMT+0100 2021";
    // The year is filled up to four digits, 999 becoming 0999.
    QTest::newRow("year below 1000")
        << at(999, 6, 10, 10, 10, 10, 0) << "Mon Jun 10 10:10:10 GMT+0000 0999";
}

void test_DateText::format() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    QCOMPARE(DateText::format(moment), expected);
}

// Every text format() makes is read back to its moment, and shown day first, to the minute, in
// the offset it was stored with.
void test_DateText::parsedBackAndShownShorter_data() {
    // The rows are shared with format(), so a row added there is tested in both directions.
    format_data();
}

void test_DateText::parsedBackAndShownShorter() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    const QDateTime parsed = DateText::parse(expected);
    QCOMPARE(parsed, moment);
    // Two QDateTime values are equal when they are the same instant, whatever their offsets, so
    // the offset needs a check of its own.
    QCOMPARE(parsed.offsetFromUtc(), moment.offsetFromUtc());
    const QString shown = DateText::readable(expected);
    // The weekday is the first three letters of the stored text, followed by the day without
    // padding, as in "Wed 23 ".
    QVERIFY2(shown.startsWith(expected.left(3) + ' ' + QString::number(moment.date().day()) + ' '),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral(", ") + moment.time().toString("HH:mm")),
             qPrintable(shown));
    QCOMPARE(DateText::readable("Wed Dec 23 13:05:07 GMT+0000 2026"),
             QStringLiteral("Wed 23 Dec 2026, 13:05"));
}

// Each text misses the stored form in some way, such as an unknown month, February 30, hour 25 or
// UTC for GMT. parse() must answer with an invalid date, and readable() must hand the text back
// unchanged.
void test_DateText::textsOfAnotherFormAreShownAsTheyAre() {
    for (const char* text :
         {"", "yesterday", "2026-12-23T13:05:07Z", "Wed Dec 23 13:05:07 2026",
          "Wed Dex 23 13:05:07 GMT+0000 2026", "Wed Feb 30 13:05:07 GMT+0000 2026",
          "Wed Dec 23 25:05:07 GMT+0000 2026", "Wed Dec 23 13:05:07 UTC+0000 2026"}) {
        QVERIFY2(!DateText::parse(QLatin1String(text)).isValid(), text);
        QCOMPARE(DateText::readable(QLatin1String(text)), QLatin1String(text));
    }
}

// In German this date has Donnerstag and Mai, so a format that followed the default locale would
// give other names.
void test_DateText::ignoresTheLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime moment(QDate(2026, 5, 14), QTime(8, 0, 0), QTimeZone(0));
    const QString text = DateText::format(moment);
    // The default locale belongs to the whole process, so it is put back before the check, which
    // leaves the function if it fails.
    QLocale::setDefault(before);
    QCOMPARE(text, QStringLiteral("Thu May 14 08:00:00 GMT+0000 2026"));
}

// now() writes the local clock and the local offset, not universal time: in a zone without
// daylight saving the offset is fixed, so the text must carry it.
void test_DateText::nowIsLocalTime() {
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    // The C library keeps its zone settings until tzset() makes it read TZ again, so each change
    // of the variable is followed by this call.
    tzset();
    const QString text = DateText::now();
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // A null value means TZ was not set at all, which differs from set but empty, so it is removed
    // again and not written back.
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
    QVERIFY2(text.contains(QStringLiteral(" GMT+0530 ")), qPrintable(text));
    const QDateTime local = utc.toOffsetFromUtc(5 * 3600 + 30 * 60);
    // Only the hour is compared, as the two clock readings are moments apart. At 10:45 UTC the
    // text must hold " 16:", because local time is then 16:15.
    QVERIFY2(text.contains(local.toString(QStringLiteral(" HH:"))), qPrintable(text));
}

void test_DateText::invalidDateIsRefused() {
    // A default QDateTime is invalid and has no fields to write, so an exception is expected and
    // not some placeholder text.
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, DateText::format(QDateTime()));
}

QTEST_GUILESS_MAIN(test_DateText)
#include "test_DateText.moc"
