/*
 * Times the gaps between ticks of a 10 ms timer; a blocked event loop delays a tick and widens its
 * gap.
 */
#include "cli/StallProbe.h"

namespace varn::cli {

StallProbe::StallProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    });
}

void StallProbe::start() {
    m_clock.start();
    m_last = 0;
    m_timer.start(10);
}

} // namespace varn::cli
