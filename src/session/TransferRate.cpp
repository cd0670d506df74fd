/*
 * Keeps recent pairs of time and byte count, takes the speed from the oldest and the newest of
 * them, and the time left from that speed.
 */
#include "session/TransferRate.h"

#include <cmath>
#include <memory>
#include <utility>

namespace varn {

TransferRate::TransferRate()
    : TransferRate([timer = std::make_shared<QElapsedTimer>()] {
          if (!timer->isValid())
              timer->start();
          return timer->elapsed();
      }) {}

TransferRate::TransferRate(Clock clock) : m_clock(std::move(clock)) {
    m_clock(); // a clock that starts on first reading starts now
}

void TransferRate::sample(qint64 loaded) {
    const qint64 now = m_clock();
    m_samples.append({now, loaded});
    // Two samples stay even when both are old, so a speed can still be told after a gap longer
    // than the window.
    while (m_samples.size() > 2 && now - m_samples.first().first > WINDOW_MS)
        m_samples.removeFirst();
}

double TransferRate::bytesPerSecond() const {
    if (m_samples.size() < 2)
        return 0;
    const auto& [t0, b0] = m_samples.first();
    const auto& [t1, b1] = m_samples.last();
    return t1 > t0 ? double(b1 - b0) * 1000.0 / double(t1 - t0) : 0;
}

qint64 TransferRate::secondsLeft(qint64 loaded, qint64 total) const {
    const double rate = bytesPerSecond();
    // A finished download gives 0 even without a speed. Otherwise 1500 bytes left at 1000 per
    // second round up to 2.
    if (total <= 0 || rate <= 0 || loaded >= total)
        return total > 0 && loaded >= total ? 0 : -1;
    return static_cast<qint64>(std::ceil(double(total - loaded) / rate));
}

} // namespace varn
