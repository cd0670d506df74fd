#pragma once

#include <QString>
#include <cerrno>

namespace varn::platform {

// The system's text for an errno value (the current one by default), for messages.
QString errnoText(int error = errno);

} // namespace varn::platform
