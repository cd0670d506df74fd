#include "session/SavedDownloads.h"

#include "downloadManager/CrashManifest.h"
#include "downloadManager/PartFile.h"
#include "downloadManager/PercentDecoding.h"
#include "downloadManager/SavedRecordFiles.h"
#include "platform/ChunkStore.h"
#include "platform/FileNote.h"
#include "platform/Notices.h"
#include "platform/UrlEncoding.h"
#include "platform/VarnError.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <sys/stat.h>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcSavedDownloads, "SavedDownloads")

// A manifest that cannot be trusted is kept under its name with this added.
constexpr char kUntrustedSuffix[] = ".untrusted";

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
            if (percentDecode(vo::QueueEntry::url(entry)) == percentDecode(uri) &&
                !vo::QueueEntry::success(entry))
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

// What became of one manifest of a gone process.
enum class Fate {
    Recovered, // it is a saved download now
    Settled,   // nothing was left to recover: it goes
    Untrusted, // it cannot be trusted: kept aside and reported, nothing it names touched
    LeftAlone, // of an older build, and whose it is cannot be told
};

struct ManifestOutcome {
    Fate fate = Fate::Settled;
    QString partFile; // ours for sure, and no longer needed unless a record names it
    QString why;
};

bool recordNames(const db::Record& stored, const QString& partFile) {
    try {
        const SavedDownloadRecord saved = savedDownloadOf(stored);
        return !saved.entries.isEmpty() && saved.entries.first().bytes == partFile;
    } catch (const VarnError&) {
        return false;
    }
}

// A manifest holds its URL without the user name and password. The record it was resumed from,
// or the queue entry it downloads, still holds them when its URL is the same otherwise.
QString urlWithCredentials(const QString& uri, const std::optional<db::Record>& stored,
                           const QVariant& queueId) {
    QStringList candidates;
    if (stored) {
        try {
            candidates.append(savedDownloadOf(*stored).uri);
        } catch (const VarnError&) {
        }
    }
    for (const db::Record& queue : vo::orvaneVo::instance().dbdownloadqueuedata()->rows()) {
        if (db::Record::sameValue(queue.value(vo::QueueRecord::ID), queueId)) {
            for (const db::Record& entry : vo::QueueRecord::entries(queue))
                candidates.append(platform::normalizedUrl(vo::QueueEntry::url(entry)));
        }
    }
    for (const QString& candidate : std::as_const(candidates)) {
        if (candidate != uri && CrashManifest::withoutCredentials(candidate) == uri)
            return candidate;
    }
    return uri;
}

// The manifest is trusted (its part file is ours): turns it into a saved download, or settles
// that nothing is left to recover.
ManifestOutcome recoverTrusted(CrashManifest::Contents& c,
                               const std::optional<db::Record>& stored) {
    const QString part = c.record.entries.first().bytes;
    // The download finished (its part file became the file) or its file was removed.
    if (!QFileInfo::exists(part))
        return {};
    if (c.tag.value(CrashManifest::NOT_RECOVERED).toBool())
        return {Fate::Settled, part, {}};
    // Another process has taken the download over since (it resumed the saved record): the
    // manifest is stale, and that process keeps its own.
    if (PartFile::isLocked(part))
        return {};
    const QVariant queueId = c.tag.value(keys::QUEUE_ID, 0);
    c.record.uri = urlWithCredentials(c.record.uri, stored, queueId);
    VARNDBManager& db = VARNDBManager::instance();
    if (finishFullyRecorded(c)) {
        // Only the removal of the record it was resumed from may still be missing; its temporary
        // name goes with the sweep, as no record names it.
        if (stored)
            db.deleteProgressData(*stored);
        return {Fate::Settled, part, {}};
    }
    const QVariant id = c.tag.value(keys::ID);
    if (stored) {
        db.updateProgress(replacedProgressRecord(*stored, c.record));
        return {Fate::Recovered, part, {}};
    }
    if (!id.isValid() || id.isNull()) {
        db.addProgress(makeProgressRecord(queueId, c.record));
        return {Fate::Recovered, part, {}};
    }
    // The record it came from is gone (another process finished it, the file being named this
    // instant): recovering it would download the file a second time.
    return {Fate::Settled, part, {}};
}

// A manifest is trusted only when its part file is known as ours: noted by its process before
// the file was made, or named by the record the download was resumed from.
ManifestOutcome recoverManifest(const QString& path, const QSet<QString>& noted,
                                bool ownerUnknown) {
    CrashManifest::Contents c;
    try {
        c = CrashManifest::read(path);
    } catch (const VarnError& e) {
        return {ownerUnknown ? Fate::LeftAlone : Fate::Untrusted, {}, e.message()};
    }
    const QString part = c.record.entries.first().bytes;
    const QVariant id = c.tag.value(keys::ID);
    const std::optional<db::Record> stored = progressRecordWithId(id);
    if (noted.contains(part) || (stored && recordNames(*stored, part)))
        return recoverTrusted(c, stored);
    if (ownerUnknown)
        return {Fate::LeftAlone, {}, {}};
    // Resumed from a record that another process has finished since: nothing to recover, and
    // nothing of it is touched.
    if (id.isValid() && !id.isNull() && !stored)
        return {};
    return {Fate::Untrusted,
            {},
            QStringLiteral("names %1, which this download did not make").arg(part)};
}

void reportUntrusted(const QString& manifest, const QString& why, const QSet<QString>& noted) {
    QStringList kept;
    for (const QString& part : noted) {
        if (QFileInfo::exists(part))
            kept.append(part);
    }
    kept.sort();
    const QString bytes =
        kept.isEmpty()
            ? QString()
            : QStringLiteral(", and the bytes it fetched stay in %1").arg(kept.join(", "));
    platform::Notices::say(
        QStringLiteral("a download cut short earlier cannot be recovered: the crash manifest %1 "
                       "%2. It was kept as %1%3%4; delete them once you no longer need them")
            .arg(manifest, why, QLatin1String(kUntrustedSuffix), bytes));
}

// A part file that its process made and nothing needs any more: no record names it, no live
// process holds it. False while it must wait (held by a process).
bool sweepPartFile(const QString& path, const QSet<QString>& keep) {
    if (keep.contains(path) || !QFileInfo::exists(path) || !SavedRecordFiles::isPartFilePath(path))
        return true;
    if (PartFile::isLocked(path))
        return false;
    return QFile::remove(path) || !QFileInfo::exists(path);
}

bool holdsUntrusted(const QString& dir) {
    return !QDir(dir).entryList({QStringLiteral("*") + kUntrustedSuffix}, QDir::Files).isEmpty();
}

// Recovers the manifests of one gone process's folder, then deletes what of it nothing needs.
// A folder holding a manifest that cannot be trusted keeps everything until the user removes
// that manifest.
int settleFolder(const QString& dir, platform::ChunkStore::Owner owner) {
    const bool ownerUnknown = owner == platform::ChunkStore::Owner::Unknown;
    const QList<platform::FileNote::Found> notes =
        ownerUnknown ? QList<platform::FileNote::Found>() : platform::FileNote::readAll(dir);
    QSet<QString> noted;
    for (const platform::FileNote::Found& note : notes)
        noted.insert(note.target);
    QSet<QString> done = noted;
    int recovered = 0;
    const QDir folder(dir);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!CrashManifest::isManifestName(name))
            continue;
        const QString path = folder.absoluteFilePath(name);
        const ManifestOutcome outcome = recoverManifest(path, noted, ownerUnknown);
        if (outcome.fate == Fate::Untrusted) {
            QFile::rename(path, path + kUntrustedSuffix);
            reportUntrusted(path, outcome.why, noted);
        } else if (outcome.fate == Fate::LeftAlone) {
            qCDebug(lcSavedDownloads).noquote()
                << "left as it is, as whose download it is cannot be told:" << path;
        } else {
            recovered += outcome.fate == Fate::Recovered ? 1 : 0;
            QFile::remove(path);
            if (!outcome.partFile.isEmpty())
                done.insert(outcome.partFile);
        }
    }
    if (holdsUntrusted(dir))
        return recovered;
    const QSet<QString> keep = VARNDBManager::savedChunkFiles();
    QSet<QString> waiting;
    for (const QString& part : std::as_const(done)) {
        if (!sweepPartFile(part, keep))
            waiting.insert(part);
    }
    for (const platform::FileNote::Found& note : notes) {
        if (!waiting.contains(note.target))
            QFile::remove(note.note);
    }
    platform::ChunkStore::instance().sweepFolder(dir, owner, keep);
    return recovered;
}

} // namespace

int SavedDownloads::recoverAndSweep() {
    int recovered = 0;
    platform::ChunkStore::instance().forEachGoneFolder(
        [&](const QString& dir, platform::ChunkStore::Owner owner) {
            recovered += settleFolder(dir, owner);
        });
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
