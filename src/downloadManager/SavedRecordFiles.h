#pragma once

#include "downloadManager/SavedDownloadRecord.h"

#include <QString>

namespace varn {

// Which files a saved record or a crash manifest may name, checked before a byte of them is read
// or a file deleted: a record is stored outside this process and may be damaged, or written by
// someone else, and must never make a user's file part of a download. An entry names either a
// part file (our exact name, ".varn-" + six letters or digits + ".part", a plain file, in the
// folder the download went to) or, in records of older builds, a chunk file of its own
// ("chunk-*" in a process folder "p-*" of the chunk folder).
struct SavedRecordFiles {
    static bool isPartFilePath(const QString& path);
    static bool isOlderChunkFilePath(const QString& path);
    // Throws VarnError, saying which file is not the download's, when an entry names a file of
    // neither kind.
    static void check(const SavedDownloadRecord& record);
};

} // namespace varn
