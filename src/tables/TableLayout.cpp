#include "tables/TableLayout.h"

#include "platform/VarnError.h"
#include "tables/StatementText.h"
#include "utils/db/TableSchema.h"

namespace varn {

QString TableLayout::upgradeFrom(int from) {
    switch (from) {
    case 0:
        // Files from before the version was kept hold the tables of layout 1 already.
        return {};
    case 1:
        // The queue table's statement makes the table as it was (when a file lacks it), then
        // the marks and the triggers.
        return db::TableSchema::fromCreateStatement(
                   StatementText::named(QStringLiteral("CREATE_DOWNLOAD_QUE_TABLE_SQL")))
            .createStatement();
    default:
        throw VarnError(
            QStringLiteral("No upgrade of the tables from layout version %1 is known.").arg(from));
    }
}

} // namespace varn
