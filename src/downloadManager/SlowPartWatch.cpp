/*
 * Keeps a streak of slow looks for each part and hands back the parts due for replacement. The
 * streaks are rebuilt at every look, so a part that is fast, unmeasured or gone loses its own.
 */
#include "downloadManager/SlowPartWatch.h"

#include <algorithm>

namespace varn {

bool SlowPartWatch::isSlow(const QList<Part>& parts, qsizetype i) const {
    if (!parts.at(i).rate)
        return false;
    QList<double> others;
    for (qsizetype j = 0; j < parts.size(); ++j) {
        if (j != i && parts.at(j).rate)
            others.append(*parts.at(j).rate);
    }
    if (others.size() < 2)
        return false;
    std::sort(others.begin(), others.end());
    // An even count takes the upper middle: others at 100, 200, 400 and 800 give 400, so only a
    // rate below 100 is slow.
    return *parts.at(i).rate < SLOW_SHARE * others.at(others.size() / 2);
}

QList<qsizetype> SlowPartWatch::look(const QList<Part>& parts, quint64 floor) {
    QHash<const void*, int> looks; // only the parts of this look: ended ones are forgotten
    QList<qsizetype> replace;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isSlow(parts, i))
            continue;
        const int n = m_slowLooks.value(parts.at(i).id) + 1;
        if (n >= SLOW_LOOKS && parts.at(i).remaining >= floor && m_replaced < m_limit) {
            replace.append(i);
            ++m_replaced;
            continue;
        }
        // A part held back by the floor or the limit keeps its streak.
        looks.insert(parts.at(i).id, n);
    }
    m_slowLooks = looks;
    return replace;
}

} // namespace varn
