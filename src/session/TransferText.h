#pragma once

#include <QString>

namespace varn {

// How front ends write amounts and durations for people: "1.5 MiB", "0:42", "1:02:03".
QString formatBytes(double bytes);
QString formatDuration(qint64 seconds);

} // namespace varn
