#include "downloadManager/RecordStorage.h"

#include "downloadManager/ChunkPlan.h"
#include "downloadManager/DownloadError.h"
#include "downloadManager/FileCopy.h"
#include "downloadManager/SavedRecordFiles.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace varn {
namespace {

bool isOpenEnded(const SavedDownloadRecord& record) {
    return record.entries.size() == 1 && record.entries.first().fromByte == 0 &&
           record.entries.first().toByte == ChunkPlan::NO_LENGTH_END;
}

quint64 rangeLength(const ChunkEntry& e) {
    return e.toByte - e.fromByte + 1;
}

bool namesOnePartFile(const SavedDownloadRecord& record) {
    for (const ChunkEntry& e : record.entries) {
        if (!e.isInPartFile() || e.bytes != record.entries.first().bytes)
            return false;
    }
    return !record.entries.isEmpty();
}

void setHeld(ChunkEntry& e, quint64 held, bool openEnded, const QString& path) {
    e.bytes = path;
    e.bytesLength = static_cast<qint64>(held);
    e.downloadStatus = openEnded ? e.downloadStatus : held == rangeLength(e);
}

// Counts beyond the file's end were never written (the file was cut, or replaced). A file that
// was finished already holds every byte, whatever older counts the record kept: fetching them
// again would rewrite a file that is in place under its final name.
void trustOnlyWhatIsThere(SavedDownloadRecord& record, PartFile& part, bool openEnded) {
    const quint64 size = static_cast<quint64>(qMax<qint64>(0, part.size()));
    const bool finished = part.isFinished() && (openEnded || size == record.fileSize());
    for (ChunkEntry& e : record.entries) {
        const quint64 there = size > e.fromByte ? size - e.fromByte : 0;
        quint64 counted = static_cast<quint64>(e.bytesLength);
        if (finished) {
            counted = openEnded ? there : rangeLength(e);
            e.downloadStatus = true;
        }
        setHeld(e, qMin(counted, there), openEnded, part.path());
    }
    if (openEnded && size > static_cast<quint64>(record.entries.first().bytesLength))
        part.cutTo(static_cast<quint64>(record.entries.first().bytesLength));
}

// Copies the bytes an older record's chunk file holds (never more than its range) to their
// place; returns how many, nothing for a missing file.
std::optional<quint64> importChunkFile(const ChunkEntry& e, int partFd, bool openEnded,
                                       const QString& target) {
    const platform::UniqueFd in(
        ::open(QFile::encodeName(e.bytes).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.isValid() || ::fstat(in.get(), &st) != 0)
        return std::nullopt;
    const quint64 size = static_cast<quint64>(st.st_size);
    const quint64 length = openEnded ? size : qMin(size, rangeLength(e));
    copyFileRange(in.get(), 0, partFd, static_cast<off_t>(e.fromByte), static_cast<qint64>(length),
                  target);
    return length;
}

AdoptedStorage importIntoNewPartFile(SavedDownloadRecord& record, const QString& folder,
                                     bool openEnded) {
    AdoptedStorage out;
    out.part = PartFile::create(folder, record.fileSize());
    const platform::UniqueFd fd(
        ::open(QFile::encodeName(out.part->path()).constData(), O_WRONLY | O_CLOEXEC));
    if (!fd.isValid())
        throw DownloadError(FailureKind::Storage,
                            QStringLiteral("cannot open %1").arg(out.part->path()));
    for (ChunkEntry& e : record.entries) {
        std::optional<quint64> held;
        if (!e.isInPartFile()) {
            held = importChunkFile(e, fd.get(), openEnded, out.part->path());
            out.importedFiles.append(e.bytes);
        }
        // Only a file that is there can complete the open-ended chunk; any other range is
        // complete exactly when all of it was there (setHeld).
        e.downloadStatus = e.downloadStatus && held.has_value();
        setHeld(e, held.value_or(0), openEnded, out.part->path());
    }
    // A part file that vanished leaves nothing to trust: every range starts over.
    return out;
}

} // namespace

AdoptedStorage adoptRecordStorage(SavedDownloadRecord& record, const QString& folder) {
    SavedRecordFiles::check(record);
    const bool openEnded = isOpenEnded(record);
    if (namesOnePartFile(record)) {
        if (std::unique_ptr<PartFile> part = PartFile::claim(record.entries.first().bytes)) {
            trustOnlyWhatIsThere(record, *part, openEnded);
            return {std::move(part), {}};
        }
        for (ChunkEntry& e : record.entries)
            e.downloadStatus = false;
    }
    return importIntoNewPartFile(record, folder, openEnded);
}

} // namespace varn
