#include "downloadManager/RetryBackoff.h"

#include <algorithm>

namespace varn {

int RetryBackoff::failed() {
    ++m_failures;
    if (m_failures == 1)
        return 0;
    const int exponent = std::min(m_failures - 2, 16);
    return std::min(MAX_DELAY_MS, 500 * (1 << exponent));
}

} // namespace varn
