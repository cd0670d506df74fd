#include "session/SavedDownloads.h"

#include "downloadManager/CrashManifest.h"
#include "downloadManager/PartFile.h"
#include "downloadManager/PercentDecoding.h"
#include "platform/ChunkStore.h"
#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <sys/stat.h>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcSavedDownloads, "SavedDownloads")

// A part file younger than this may be one that its process has made but not locked yet.
constexpr qint64 kYoungPartFileSeconds = 10;

std::optional<db::Record> progressRecordWithId(const QVariant& id) {
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    for (const db::Record& row : vo::orvaneVo::instance().dbprogressdata()->rows()) {
        if (db::Record::sameValue(row.value(keys::ID), id))
            return row;
    }
    return std::nullopt;
}

// The other name of a finished part file in its folder: the file it became.
QString finishedName(const QString& partPath) {
    struct stat part {};
    if (::stat(QFile::encodeName(partPath).constData(), &part) != 0 || part.st_nlink < 2)
        return {};
    const QFileInfo info(partPath);
    for (const QFileInfo& f : info.dir().entryInfoList(QDir::Files | QDir::Hidden)) {
        struct stat other {};
        if (f.fileName() != info.fileName() &&
            ::stat(QFile::encodeName(f.absoluteFilePath()).constData(), &other) == 0 &&
            other.st_dev == part.st_dev && other.st_ino == part.st_ino)
            return f.fileName();
    }
    return {};
}

// False only when the queue still has an entry of `uri` that is not done.
bool queueHasItDone(const QVariant& queueId, const QString& uri) {
    for (const db::Record& queue : vo::orvaneVo::instance().dbdownloadqueuedata()->rows()) {
        if (!db::Record::sameValue(queue.value(vo::QueueRecord::ID), queueId))
            continue;
        for (const db::Record& entry : vo::QueueRecord::entries(queue)) {
            if (percentDecode(vo::QueueEntry::url(entry)) == uri && !vo::QueueEntry::success(entry))
                return false;
        }
    }
    return true;
}

// The process finished the download and wrote every record of it (its history row, its queue
// entry) but was killed before its manifest went: recovering it would offer a finished download.
bool finishFullyRecorded(const CrashManifest::Contents& c) {
    const QString name = finishedName(c.record.entries.first().bytes);
    if (name.isEmpty() || !SavedDownloads::historyLists(name, c.record.uri))
        return false;
    const QVariant queueId = c.tag.value(keys::QUEUE_ID, 0);
    return db::Record::sameValue(queueId, 0) || queueHasItDone(queueId, c.record.uri);
}

// True when the manifest needs nothing more: recovered, or nothing left to recover.
bool recoverManifest(const QString& path) {
    CrashManifest::Contents c;
    try {
        c = CrashManifest::read(path);
    } catch (const VarnError& e) {
        qCWarning(lcSavedDownloads).noquote() << "dropping a damaged manifest:" << e.message();
        return true;
    }
    // The download finished (its part file became the file) or its file was removed.
    if (c.record.entries.isEmpty() || !QFileInfo::exists(c.record.entries.first().bytes))
        return true;
    if (c.tag.value(CrashManifest::NOT_RECOVERED).toBool())
        return true; // its part file is swept below: no record names it
    // Another process has taken the download over since (it resumed the saved record): the
    // manifest is stale, and that process keeps its own.
    if (PartFile::isLocked(c.record.entries.first().bytes))
        return true;
    VARNDBManager& db = VARNDBManager::instance();
    const QVariant id = c.tag.value(keys::ID);
    if (finishFullyRecorded(c)) {
        // Only the removal of the record it was resumed from may still be missing; its temporary
        // name is then swept below, as no record names it.
        if (const auto stored = progressRecordWithId(id))
            db.deleteProgressData(*stored);
        return true;
    }
    if (const auto stored = progressRecordWithId(id))
        db.updateProgress(replacedProgressRecord(*stored, c.record));
    else if (!id.isValid() || id.isNull())
        db.addProgress(makeProgressRecord(c.tag.value(keys::QUEUE_ID, 0), c.record));
    // else: the record it came from is gone (another process finished it, the file being
    // named this instant): recovering it would download the file a second time.
    return true;
}

int sweepPartFiles(const QString& folder, const QSet<QString>& keep) {
    int removed = 0;
    const QDateTime young = QDateTime::currentDateTime().addSecs(-kYoungPartFileSeconds);
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!PartFile::isPartFileName(file.fileName()) || keep.contains(file.absoluteFilePath()))
            continue;
        if (file.lastModified() > young || PartFile::isLocked(file.absoluteFilePath()))
            continue;
        removed += QFile::remove(file.absoluteFilePath()) ? 1 : 0;
    }
    return removed;
}

} // namespace

int SavedDownloads::recoverAndSweep() {
    platform::ChunkStore& store = platform::ChunkStore::instance();
    const int recovered = store.recoverLeftovers(&CrashManifest::isManifestName, &recoverManifest);
    const QSet<QString> keep = VARNDBManager::savedChunkFiles();
    store.sweep(keep);
    sweepPartFiles(platform::Paths::documentsDir(), keep);
    return recovered;
}

QString SavedDownloads::openStore() {
    try {
        VARNDBManager::instance().initDB();
        recoverAndSweep();
    } catch (const VarnError& e) {
        return e.message();
    }
    return {};
}

bool SavedDownloads::historyLists(const QString& fileName, const QString& url) {
    const QString decoded = percentDecode(url);
    for (const db::Record& row : vo::orvaneVo::instance().dbdata()->rows()) {
        if (row.value(keys::DOWNLOADED_FILE).toString() == fileName &&
            percentDecode(row.value(keys::DOWNLOAD_URL).toString()) == decoded)
            return true;
    }
    return false;
}

QList<db::Record> SavedDownloads::available() {
    QList<db::Record> out;
    const QList<db::Record> rows = vo::orvaneVo::instance().dbprogressdata()->rows();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        try {
            const SavedDownloadRecord saved = savedDownloadOf(*it);
            if (saved.entries.isEmpty() || !PartFile::isLocked(saved.entries.first().bytes))
                out.append(*it);
        } catch (const VarnError&) {
            out.append(*it); // offered, so that resuming it says what is wrong with it
        }
    }
    return out;
}

} // namespace varn
