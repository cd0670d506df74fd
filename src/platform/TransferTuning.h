#pragma once

namespace varn::platform {

// Limits of every transfer. A stalled connection becomes a network error after
// `lowSpeedSeconds` without a byte instead of hanging forever. Read once from the environment
// (VARN_LOW_SPEED_TIME, VARN_CONNECT_TIMEOUT, in seconds) so tests can shorten them.
struct TransferTuning {
    long lowSpeedSeconds = 30;
    long connectTimeoutSeconds = 30;

    static const TransferTuning& current();
};

} // namespace varn::platform
