// The stored date text: field order, padding, English names and the offset's sign and digits.
#include "platform/VarnError.h"
#include "vo/DateText.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using varn::vo::DateText;

class test_DateText : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void ignoresTheLocale();
    void nowIsLocalTime();
    void invalidDateIsRefused();
};

void test_DateText::format_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int offset) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offset));
    };
    QTest::newRow("zero offset") << at(2026, 12, 23, 13, 5, 7, 0)
                                 << "Wed Dec 23 13:05:07 GMT+0000 2026";
    QTest::newRow("positive offset, half hour")
        << at(2024, 3, 1, 0, 0, 0, 5 * 3600 + 30 * 60) << "Fri Mar 1 00:00:00 GMT+0530 2024";
    QTest::newRow("negative offset")
        << at(2023, 7, 9, 23, 59, 59, -(3 * 3600 + 30 * 60)) << "Sun Jul 9 23:59:59 GMT-0330 2023";
    QTest::newRow("large positive offset")
        << at(2025, 1, 5, 9, 8, 7, 14 * 3600) << "Sun Jan 5 09:08:07 GMT+1400 2025";
    QTest::newRow("large negative offset")
        << at(2025, 10, 31, 12, 0, 0, -12 * 3600) << "Fri Oct 31 12:00:00 GMT-1200 2025";
    QTest::newRow("monday, february")
        << at(2021, 2, 15, 7, 1, 2, 3600) << "Mon Feb 15 07:01:02 GMT+0100 2021";
    QTest::newRow("year below 1000")
        << at(999, 6, 10, 10, 10, 10, 0) << "Mon Jun 10 10:10:10 GMT+0000 0999";
}

void test_DateText::format() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    QCOMPARE(DateText::format(moment), expected);
}

void test_DateText::ignoresTheLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime moment(QDate(2026, 5, 14), QTime(8, 0, 0), QTimeZone(0));
    const QString text = DateText::format(moment);
    QLocale::setDefault(before);
    QCOMPARE(text, QStringLiteral("Thu May 14 08:00:00 GMT+0000 2026"));
}

// now() writes the local clock and the local offset, not universal time: in a zone without
// daylight saving the offset is fixed, so the text must carry it.
void test_DateText::nowIsLocalTime() {
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    const QString text = DateText::now();
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
    QVERIFY2(text.contains(QStringLiteral(" GMT+0530 ")), qPrintable(text));
    const QDateTime local = utc.toOffsetFromUtc(5 * 3600 + 30 * 60);
    QVERIFY2(text.contains(local.toString(QStringLiteral(" HH:"))), qPrintable(text));
}

void test_DateText::invalidDateIsRefused() {
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, DateText::format(QDateTime()));
}

QTEST_GUILESS_MAIN(test_DateText)
#include "test_DateText.moc"
