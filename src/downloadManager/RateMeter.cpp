#include "downloadManager/RateMeter.h"

namespace varn {
namespace {

constexpr auto kSampleStep = std::chrono::milliseconds(100);

} // namespace

void RateMeter::note(quint64 held, Clock::time_point now) {
    if (!m_samples.empty() && now - m_samples.back().at < kSampleStep) {
        m_samples.back().held = held;
        return;
    }
    m_samples.push_back({now, held});
    // The oldest sample kept is the last one at or before the window's start.
    while (m_samples.size() > 2 && now - m_samples[1].at >= WINDOW)
        m_samples.pop_front();
}

std::optional<double> RateMeter::rate(Clock::time_point now) const {
    if (m_samples.empty() || now - m_samples.front().at < MIN_SPAN)
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - m_samples.front().at).count();
    const quint64 moved = m_samples.back().held - m_samples.front().held;
    return static_cast<double>(moved) / seconds;
}

} // namespace varn
