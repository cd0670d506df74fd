#pragma once

#include <QByteArray>

namespace varn::platform {

// Limits of every transfer. A stalled connection becomes a network error after
// `lowSpeedSeconds` without a byte instead of hanging forever. Read once from the environment
// (VARN_LOW_SPEED_TIME, VARN_CONNECT_TIMEOUT, in seconds) so tests can shorten them.
struct TransferTuning {
    long lowSpeedSeconds = 30;
    long connectTimeoutSeconds = 30;

    static const TransferTuning& current();

    // The CA bundle that https servers are verified against, named in the environment as curl
    // takes it: CURL_CA_BUNDLE, else SSL_CERT_FILE. Empty: the system's trust store. Read at
    // every call, so that a test can name one for a while.
    static QByteArray caBundle();
};

} // namespace varn::platform
