/*
 * Takes transfer limits and the CA bundle's path from environment variables, with 30 seconds as
 * the default for both limits.
 */
#include "platform/TransferTuning.h"

#include <QtGlobal>

namespace varn::platform {
namespace {

long fromEnv(const char* name, long fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // Zero, negative, non-numeric and overflowing values all give the fallback: "0" or "abc"
    // yields 30.
    return ok && value > 0 ? value : fallback;
}

} // namespace

const TransferTuning& TransferTuning::current() {
    static const TransferTuning tuning{fromEnv("VARN_LOW_SPEED_TIME", 30),
                                       fromEnv("VARN_CONNECT_TIMEOUT", 30)};
    return tuning;
}

QByteArray TransferTuning::caBundle() {
    const QByteArray named = qgetenv("CURL_CA_BUNDLE");
    return named.isEmpty() ? qgetenv("SSL_CERT_FILE") : named;
}

} // namespace varn::platform
