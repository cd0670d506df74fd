#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace varn {

// Which running parts have stayed far below the others long enough that their connection is
// worth replacing: a new connection to the same server often takes another path (another CDN
// edge, another shaping slot). A part is slow when its rate stays under SLOW_SHARE of the median
// rate of the other running parts (at least two of them measured) for SLOW_LOOKS looks in a row;
// at most `limit` replacements are made over the whole download, so a server on which every
// connection is slow is not asked again and again.
class SlowPartWatch {
public:
    static constexpr int SLOW_LOOKS = 3;
    static constexpr double SLOW_SHARE = 0.25;

    struct Part {
        const void* id = nullptr;   // the same part from one look to the next; never followed
        std::optional<double> rate; // bytes per second lately; empty while not measured
        quint64 remaining = 0;      // bytes it has yet to fetch
    };

    explicit SlowPartWatch(int limit) : m_limit(limit) {}

    // One look (about once a second) at the parts running now: the indices, in `parts`, of those
    // to be replaced now. A part with fewer than `floor` bytes left is never replaced.
    QList<qsizetype> look(const QList<Part>& parts, quint64 floor);
    int replaced() const { return m_replaced; }

private:
    bool isSlow(const QList<Part>& parts, qsizetype i) const;

    int m_limit;
    int m_replaced = 0;
    QHash<const void*, int> m_slowLooks;
};

} // namespace varn
