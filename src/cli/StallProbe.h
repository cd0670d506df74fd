#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace varn::cli {

// Measures how long the event thread is kept from running, from start() to stop(): a 10 ms
// timer records the longest gap between two of its ticks.
class StallProbe : public QObject {
    Q_OBJECT
public:
    StallProbe();
    qint64 longestGapMs() const { return m_longest; }
    void start();
    // Ends the measurement (the rest of the run is not what it measures).
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace varn::cli
