/*
 * Orders dotted version texts by comparing their numbers as digit strings, without turning them
 * into integers. compare() lets only texts through that isValid() accepts, because the helpers
 * rely on every part being a non-empty run of digits. isNewer() counts an invalid text on either
 * side as not newer.
 */
#include "utils/mobileUtils/update/UpdateVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace varn::update {
namespace {

QStringList numbersOf(const QString& text) {
    QStringList numbers = text.trimmed().split(u'.');
    for (QString& n : numbers) {
        // The last digit is kept, so "000" becomes "0" and equals the "0" that stands in for a
        // missing number.
        while (n.size() > 1 && n.startsWith(u'0'))
            n.remove(0, 1);
    }
    return numbers;
}

// Both are digit strings without leading zeros: the longer is the greater, else the first
// differing digit decides.
int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool UpdateVersion::isValid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(text.trimmed()).hasMatch();
}

std::optional<int> UpdateVersion::compare(const QString& a, const QString& b) {
    if (!isValid(a) || !isValid(b))
        return std::nullopt;
    const QStringList left = numbersOf(a);
    const QStringList right = numbersOf(b);
    // The shorter list is filled up with "0": "2" against "2.0.1" gives equal, equal, then 0
    // against 1, so -1.
    const qsizetype count = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int order =
            compareNumbers(left.value(i, QStringLiteral("0")), right.value(i, QStringLiteral("0")));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool UpdateVersion::isNewer(const QString& remote, const QString& installed) {
    const std::optional<int> order = compare(remote, installed);
    return order && *order > 0;
}

} // namespace varn::update
