#pragma once

#include "downloadManager/SavedDownloadRecord.h"
#include "utils/db/vo/Record.h"

#include <QDateTime>
#include <QVariant>

namespace varn {

// The one owner of the conversion between the engine's saved download and the stored progress
// record (`chunckObject`, `queueId`, `lastDate`).

// The saved download as the progress table stores it (`chunckObject`): a record with `uri`,
// `maxChunks` and one nested record per chunk under "0", "1", ...
db::Record toChunckObject(const SavedDownloadRecord& saved);
// Throws VarnError when the stored value is not a complete saved download.
SavedDownloadRecord fromChunckObject(const QVariant& chunckObject);

// A new progress record (no id yet).
db::Record makeProgressRecord(const QVariant& queueId, const SavedDownloadRecord& saved,
                              const QDateTime& lastDate = QDateTime::currentDateTime());
// The same record (its id and queueId kept) holding another state of the download.
db::Record replacedProgressRecord(const db::Record& stored, const SavedDownloadRecord& saved,
                                  const QDateTime& lastDate = QDateTime::currentDateTime());
// Throws VarnError when the record carries no complete saved download.
SavedDownloadRecord savedDownloadOf(const db::Record& progressRecord);

} // namespace varn
