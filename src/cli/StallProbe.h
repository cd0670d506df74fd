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

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace varn::cli
