#include "downloadManager/SplitChoice.h"

#include <algorithm>
#include <limits>

namespace varn {
namespace {

double timeLeft(const SplitChoice::Part& p, double rate) {
    if (rate <= 0)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(p.remaining) / rate;
}

// Of `remaining`, what a part at `rate` keeps when a new connection at `newRate` takes the rest.
quint64 keptShare(quint64 remaining, double rate, double newRate) {
    if (rate + newRate <= 0)
        return remaining / 2;
    const double share = rate / (rate + newRate);
    return static_cast<quint64>(static_cast<double>(remaining) * share);
}

} // namespace

std::optional<double> SplitChoice::medianRate(const QList<std::optional<double>>& rates) {
    QList<double> measured;
    for (const std::optional<double>& r : rates) {
        if (r)
            measured.append(*r);
    }
    if (measured.isEmpty())
        return std::nullopt;
    std::sort(measured.begin(), measured.end());
    return measured.at(measured.size() / 2);
}

std::optional<SplitChoice::Split>
SplitChoice::choose(const QList<Part>& parts, std::optional<double> newRate, quint64 floor) {
    QList<std::optional<double>> rates;
    for (const Part& p : parts)
        rates.append(p.rate);
    // What a new connection is expected to move; a part not measured yet counts at it too.
    const double typical = newRate.value_or(medianRate(rates).value_or(1));
    QList<qsizetype> order;
    for (qsizetype i = 0; i < parts.size(); ++i)
        order.append(i);
    const auto rateOf = [&](qsizetype i) { return parts.at(i).rate.value_or(typical); };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const double ta = timeLeft(parts.at(a), rateOf(a));
        const double tb = timeLeft(parts.at(b), rateOf(b));
        return ta != tb ? ta > tb : parts.at(a).remaining > parts.at(b).remaining;
    });
    for (const qsizetype i : order) {
        if (!parts.at(i).rate)
            continue; // not measured yet: the next look (a second later at most) knows it
        const double rate = rateOf(i);
        const quint64 remaining = parts.at(i).remaining;
        const quint64 keep = keptShare(remaining, rate, typical);
        if (remaining - keep >= floor)
            return Split{i, keep};
    }
    return std::nullopt;
}

} // namespace varn
