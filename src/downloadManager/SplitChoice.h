#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace varn {

// Which running part gives up the end of its range to a new connection, and how much of it.
class SplitChoice {
public:
    struct Part {
        quint64 remaining = 0;      // bytes of its range it does not hold yet
        std::optional<double> rate; // bytes per second lately; empty while not measured
    };
    struct Split {
        qsizetype index = 0; // in the list given
        quint64 keep = 0;    // of its remaining bytes, those the part keeps
    };

    // The part expected to end last (remaining / rate) gives the new connection a share in
    // proportion to the rates, so both are expected to end together. The new connection counts
    // at `newRate` (when unknown: the median rate of the parts measured), and so does a part not
    // measured yet, but is not split itself: a split in proportion to rates not known would most
    // likely leave the slow one the larger share. A part that would give less than `floor` is
    // passed over for the next one.
    static std::optional<Split> choose(const QList<Part>& parts, std::optional<double> newRate,
                                       quint64 floor);
    // The median of the rates measured; empty when none is.
    static std::optional<double> medianRate(const QList<std::optional<double>>& rates);
};

} // namespace varn
