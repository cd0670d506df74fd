// Speed and time left from the samples a download reports, on a clock the test sets.
#include "session/TransferRate.h"

#include <QTest>

using varn::TransferRate;

// Feeds each row's timed samples to a fresh rate object through a fake clock, then checks the
// speed and the seconds left it reports after the last one.
class test_TransferRate : public QObject {
    Q_OBJECT

private slots:
    void speedAndTimeLeft_data();
    void speedAndTimeLeft();
};

using Samples = QList<QPair<qint64, qint64>>; // (ms, bytes loaded)

// In the last row the clock ends at 8000 ms, so the samples at 0 and 1000 are too old: 1000 bytes
// in the final second give 1000.0, and the 93000 bytes left take 93 s.
void test_TransferRate::speedAndTimeLeft_data() {
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::newRow("no sample") << Samples{} << qint64(1000) << 0.0 << qint64(-1);
    QTest::newRow("one sample") << Samples{{0, 500}} << qint64(1000) << 0.0 << qint64(-1);
    QTest::newRow("steady") << Samples{{0, 0}, {1000, 1000}, {2000, 2000}} << qint64(10000)
                            << 1000.0 << qint64(8);
    // 1500 bytes left at 1000 per second is 1.5 s, rounded up to 2.
    QTest::newRow("a part second left counts as a second")
        << Samples{{0, 0}, {1000, 1000}} << qint64(2500) << 1000.0 << qint64(2);
    // A total of -1 means the size is unknown; the speed is still measured.
    QTest::newRow("unknown size") << Samples{{0, 0}, {1000, 1000}} << qint64(-1) << 1000.0
                                  << qint64(-1);
    QTest::newRow("all held") << Samples{{0, 0}, {1000, 1000}} << qint64(1000) << 1000.0
                              << qint64(0);
    QTest::newRow("no bytes for a while")
        << Samples{{0, 100}, {3000, 100}} << qint64(1000) << 0.0 << qint64(-1);
    // Only the last five seconds count: a fast start no longer lifts a slow end.
    QTest::newRow("old samples fall out")
        << Samples{{0, 0}, {1000, 100000}, {7000, 106000}, {8000, 107000}} << qint64(200000)
        << 1000.0 << qint64(93);
}

void test_TransferRate::speedAndTimeLeft() {
    QFETCH(Samples, samples);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(qint64, secondsLeft);
    qint64 now = 0;
    // The clock reads now by reference, so now must be set before each sample is reported.
    TransferRate rate([&now] { return now; });
    for (const auto& [at, loaded] : samples) {
        now = at;
        rate.sample(loaded);
    }
    QCOMPARE(rate.bytesPerSecond(), speed);
    // last() must not be called on an empty list.
    const qint64 loaded = samples.isEmpty() ? 0 : samples.last().second;
    QCOMPARE(rate.secondsLeft(loaded, total), secondsLeft);
}

QTEST_GUILESS_MAIN(test_TransferRate)
#include "test_TransferRate.moc"
