#pragma once

#include "utils/db/DB_Internal.h"
#include "utils/db/vo/Record.h"

#include <optional>

namespace varn::db::querry {

// Reads the row whose id equals `id` from the file as it is now, which another process may
// have changed since the lists were loaded. The lists and their notifications are left alone.
// Throws VarnError when the table was not loaded (the file never opened) or the read fails.
class readRow {
public:
    static std::optional<Record> execute(DB_Internal, const QVariant& id, int tableIndex);
};

} // namespace varn::db::querry
