#include "tables/TableLayout.h"

#include "platform/VarnError.h"

namespace varn {

QString TableLayout::upgradeFrom(int from) {
    switch (from) {
    case 0:
        // Files from before the version was kept hold the tables of layout 1 already.
        return {};
    default:
        throw VarnError(
            QStringLiteral("No upgrade of the tables from layout version %1 is known.").arg(from));
    }
}

} // namespace varn
