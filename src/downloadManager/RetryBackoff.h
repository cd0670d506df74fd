#pragma once

#include <QtGlobal>
#include <optional>

namespace varn {

// Delays between attempts after network errors: the first retry at once, then doubling from
// half a second up to 30 s, so a dead network does not spin; any progress starts over at once.
class RetryBackoff {
public:
    // Counts a failure; returns the delay in ms before the next attempt. A busy server that said
    // when to come back (Retry-After) is not asked before then, up to the longest delay.
    int failed(std::optional<qint64> retryAfterSeconds = {});
    void progressed() { m_failures = 0; }
    int failures() const { return m_failures; }

    static constexpr int MAX_DELAY_MS = 30000;

private:
    int m_failures = 0;
};

} // namespace varn
