#include "session/TransferRate.h"

#include <cmath>

namespace varn {
namespace {

constexpr qint64 kWindowMs = 5000;

} // namespace

TransferRate::TransferRate() {
    m_clock.start();
}

void TransferRate::sample(qint64 loaded) {
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, loaded});
    while (m_samples.size() > 2 && now - m_samples.first().first > kWindowMs)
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
    if (total <= 0 || rate <= 0 || loaded >= total)
        return total > 0 && loaded >= total ? 0 : -1;
    return static_cast<qint64>(std::ceil(double(total - loaded) / rate));
}

} // namespace varn
