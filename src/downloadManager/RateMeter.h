#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>

namespace varn {

// A part's recent rate: bytes held over the last few seconds, measured up to now, so a part that
// stopped receiving falls towards zero instead of keeping its last rate.
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;

    // The count of bytes held now (monotonic while the meter runs).
    void note(quint64 held, Clock::time_point now = Clock::now());
    // Bytes per second over the window; empty until the meter has seen at least MIN_SPAN.
    std::optional<double> rate(Clock::time_point now = Clock::now()) const;
    void reset() { m_samples.clear(); }

    static constexpr auto WINDOW = std::chrono::milliseconds(3000);
    static constexpr auto MIN_SPAN = std::chrono::milliseconds(300);

private:
    struct Sample {
        Clock::time_point at;
        quint64 held;
    };
    std::deque<Sample> m_samples;
};

} // namespace varn
