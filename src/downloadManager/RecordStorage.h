#pragma once

#include "downloadManager/PartFile.h"
#include "downloadManager/SavedDownloadRecord.h"

#include <QStringList>
#include <memory>

namespace varn {

struct AdoptedStorage {
    std::unique_ptr<PartFile> part;
    // Separate chunk files of an older record whose bytes were copied into `part`; the caller
    // deletes them once a manifest or record names the part file.
    QStringList importedFiles;
};

// Makes a saved record's bytes this process's: claims the record's part file, or, for a record
// whose entries name chunk files of their own (older builds) or whose part file is gone, makes a
// new part file in `folder` (copying what the chunk files hold into it). Rewrites every entry to
// name the part file and to count only bytes that are there: a count beyond the file's end is
// cut to it, and the one open-ended chunk's file is cut to its count. Throws VarnError, before
// any file is touched, when an entry names a file that is not the download's (SavedRecordFiles);
// DownloadError (InUse, Storage, DiskFull).
AdoptedStorage adoptRecordStorage(SavedDownloadRecord& record, const QString& folder);

} // namespace varn
