#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace varn::cli {

// Measures how long the event thread was kept from running: a 10 ms timer records the longest
// gap between two of its ticks beyond the interval.
class StallProbe : public QObject {
    Q_OBJECT
public:
    StallProbe();
    qint64 longestGapMs() const { return m_longest; }
    // Ends the measurement (the rest of the run is not what it measures).
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace varn::cli
