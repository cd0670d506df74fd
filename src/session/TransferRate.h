#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <functional>

namespace varn {

// Speed averaged over the last few seconds, and the time left at that speed. The clock counts
// milliseconds from any start; by default it is the process's monotonic clock.
class TransferRate {
public:
    using Clock = std::function<qint64()>;
    static constexpr qint64 WINDOW_MS = 5000;

    TransferRate();
    explicit TransferRate(Clock clock);
    void sample(qint64 loaded);
    double bytesPerSecond() const;
    // -1 when it cannot be told (no total, no speed yet).
    qint64 secondsLeft(qint64 loaded, qint64 total) const;

private:
    Clock m_clock;
    QList<QPair<qint64, qint64>> m_samples; // (ms, bytes)
};

} // namespace varn
