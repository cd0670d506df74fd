#pragma once

#include <QString>
#include <optional>

namespace varn::update {

// Version texts as releases are numbered: whole numbers joined by dots ("1.10.0"), compared
// number by number from the left, so 1.10.0 is newer than 1.9.0. A missing number counts as 0
// ("2.0" equals "2.0.0"); leading zeros do not count ("1.02" equals "1.2"); numbers of any
// length compare without overflow. Blanks around the text are ignored; anything else (a
// letter, an empty part, a sign) makes the text no version at all.
class UpdateVersion {
public:
    static bool isValid(const QString& text);
    // Negative, zero or positive as a is older than, equal to or newer than b; empty when
    // either is no version.
    static std::optional<int> compare(const QString& a, const QString& b);
    // True only when both are versions and `remote` is the newer one.
    static bool isNewer(const QString& remote, const QString& installed);
};

} // namespace varn::update
