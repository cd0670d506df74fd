#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>

namespace varn {

// Speed averaged over the last few seconds, and the time left at that speed.
class TransferRate {
public:
    TransferRate();
    void sample(qint64 loaded);
    double bytesPerSecond() const;
    // -1 when it cannot be told (no total, no speed yet).
    qint64 secondsLeft(qint64 loaded, qint64 total) const;

private:
    QElapsedTimer m_clock;
    QList<QPair<qint64, qint64>> m_samples; // (ms, bytes)
};

} // namespace varn
