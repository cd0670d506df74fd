/*
 * Deletes a saved download in a fixed order: collect the files, check their locks, delete the
 * record, then delete the files. Until the record is gone, each failure returns with everything
 * still in place; after that the result counts as discarded, whatever happens to the files.
 */
#include "component/downloader/webdownload/SavedDownloadRemoval.h"

#include "downloadManager/PartFile.h"
#include "downloadManager/SavedRecordFiles.h"
#include "platform/VarnError.h"
#include "tables/ProgressRecords.h"
#include "tables/VARNDBManager.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace varn {
namespace {

// The files of the record's bytes that may be deleted; the others are left where they are.
QStringList filesOf(const SavedDownloadRecord& saved) {
    QStringList files;
    for (const ChunkEntry& e : saved.entries) {
        const bool ours = e.isInPartFile() ? SavedRecordFiles::isPartFilePath(e.bytes)
                                           : SavedRecordFiles::isOlderChunkFilePath(e.bytes);
        // Several chunks can point to the same part file, so each path is listed once and deleted
        // once.
        if (ours && !files.contains(e.bytes))
            files.append(e.bytes);
    }
    return files;
}

} // namespace

SavedDownloadRemoval::Result SavedDownloadRemoval::discard(const db::Record& progressRecord) {
    QStringList files;
    try {
        files = filesOf(savedDownloadOf(progressRecord));
    } catch (const VarnError&) {
        // A damaged record names no file that can be trusted: only the record goes.
    }
    // Every file is checked before anything is deleted, so one locked file leaves the whole
    // download untouched.
    for (const QString& file : std::as_const(files)) {
        if (PartFile::isLocked(file))
            return {false, QStringLiteral("Another VARN is working on this download right now; "
                                          "nothing was discarded.")};
    }
    // The record goes before its bytes: if the store refuses, the files are still there and the
    // download can still be resumed.
    try {
        VARNDBManager::instance().deleteProgressData(progressRecord);
    } catch (const VarnError& e) {
        return {false,
                QStringLiteral("The saved download could not be discarded: %1").arg(e.message())};
    }
    QStringList left;
    for (const QString& file : std::as_const(files)) {
        // A file that was already missing makes remove() fail too, but leaves nothing to report;
        // only one that still exists counts as left over.
        if (!QFile::remove(file) && QFileInfo::exists(file))
            left.append(file);
    }
    if (left.isEmpty())
        return {true, {}};
    return {true, QStringLiteral("The saved download was discarded, but its bytes could not be "
                                 "deleted: %1")
                      .arg(left.join(QStringLiteral(", ")))};
}

} // namespace varn
