#pragma once

#include "downloadManager/SavedDownloadRecord.h"
#include "utils/db/vo/Record.h"

namespace varn::cli {

// The saved-download record as the progress table stores it (`chunckObject`): a record with
// `uri`, `maxChunks` and one nested record per chunk under "0", "1", ...
db::Record toChunckObject(const SavedDownloadRecord& saved);
// Throws VarnError when the stored value is not a complete saved download.
SavedDownloadRecord fromChunckObject(const QVariant& chunckObject);

} // namespace varn::cli
