/*
 * Turns an errno number into text, decoding strerror()'s bytes by the locale.
 */
#include "platform/SystemError.h"

#include <cstring>

namespace varn::platform {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace varn::platform
