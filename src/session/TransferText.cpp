/*
 * Turns byte counts and seconds into short text by repeated division, with binary units for
 * amounts.
 */
#include "session/TransferText.h"

namespace varn {

QString formatBytes(double bytes) {
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    // TiB is the last unit, so 2048 TiB stays "2048.0 TiB".
    while (bytes >= 1024.0 && u < 4) {
        bytes /= 1024.0;
        ++u;
    }
    return QString::number(bytes, 'f', u == 0 ? 0 : 1) + ' ' + units[u];
}

QString formatDuration(qint64 seconds) {
    // 3723 seconds split into 1, 2 and 3: "1:02:03".
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QChar('0'))
                       .arg(s, 2, 10, QChar('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

} // namespace varn
