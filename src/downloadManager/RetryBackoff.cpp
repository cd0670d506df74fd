/*
 * Answers a failure with the longer of a doubling delay and the server's requested wait, both
 * capped at 30 s.
 */
#include "downloadManager/RetryBackoff.h"

#include <algorithm>

namespace varn {

int RetryBackoff::failed(std::optional<qint64> retryAfterSeconds) {
    ++m_failures;
    int delay = 0;
    if (m_failures > 1) {
        // Failure 3 gives 1000 ms; capping the exponent keeps the product within int.
        const int exponent = std::min(m_failures - 2, 16);
        delay = std::min(MAX_DELAY_MS, 500 * (1 << exponent));
    }
    if (retryAfterSeconds) {
        const qint64 asked = std::min<qint64>(*retryAfterSeconds, MAX_DELAY_MS / 1000) * 1000;
        delay = static_cast<int>(std::max<qint64>(delay, asked));
    }
    return delay;
}

} // namespace varn
