/*
 * Sets up the database layer with the history, progress and queue tables and carries the
 * application's reads and writes to it. initDB configures the layer, registers the event handler
 * and then opens the file; from then on the layer's events hand the table lists to orvaneVo, where
 * the methods that walk stored rows find them. Row writes run inside naming, which adds the
 * operation and the file to an error. Progress records are checked before they are stored, and a
 * finished download is matched to its queue entries by decoded URL.
 */
#include "tables/VARNDBManager.h"

#include "tables/ProgressRecords.h"
#include "tables/QueueMarks.h"

#include "downloadManager/PercentDecoding.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/VarnError.h"
#include "tables/StatementText.h"
#include "tables/TableKeys.h"
#include "tables/TableLayout.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/events/DBEventDispatcher.h"
#include "utils/db/tableFactory.h"
#include "utils/db/vo/TableListModel.h"
#include "utils/db/vo/ValueKind.h"
#include "vo/DateText.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>

namespace varn {
namespace {

Q_LOGGING_CATEGORY(lcTables, "varn.tables")

using db::Record;
using vo::QueueRecord;

// The statement names of one table, in the order tableFactory takes them.
struct TableStatements {
    // Must equal the position at which the table is registered, since later calls address tables
    // by this index.
    int index;
    const QString& name;
    // This and the members below hold resource names that StatementText::named looks up, not SQL.
    const char* create;
    const char* populate;
    const char* addRow;
    const char* updateRow;
    const char* deleteRow;
};

// Runs a step of an operation; an error that does not yet name the database file gets it, so
// the caller can tell which file refused what. A row another process removed stays a
// MissingRowError, so that callers can tell that case apart.
template <class Step> decltype(auto) naming(const char* operation, Step&& step) {
    const auto named = [operation](const VarnError& e) {
        return QStringLiteral("%1 failed for the database %2: %3")
            .arg(QLatin1String(operation), VARNDBManager::databaseFile(), e.message());
    };
    try {
        return step();
    } catch (const VarnError& e) {
        // Calls can nest: setQueueObjectStatus reaches markQueueEntryDone, which has its own
        // naming. The inner one adds the file, and the outer one then passes the error on
        // untouched, so the prefix appears once and the type is kept.
        if (e.message().contains(VARNDBManager::databaseFile()))
            throw;
        // The type has to be tested before the general throw below, which would turn the error
        // into a plain VarnError and hide the missing row from handlers such as the one in
        // markEntriesDone.
        if (dynamic_cast<const db::MissingRowError*>(&e))
            throw db::MissingRowError(named(e));
        throw VarnError(named(e));
    }
}

// The saved-download record a progress record carries; without one there is nothing to resume,
// so such a record is never stored.
Record savedDownload(const Record& progressRecord) {
    // First check: the value must be a record whose uri is text. The second, below, converts the
    // whole saved download.
    const std::optional<Record> saved =
        Record::fromVariant(progressRecord.value(keys::CHUNCK_OBJECT));
    if (!saved || db::kindOf(saved->value(keys::URI)) != db::ValueKind::Text)
        throw VarnError(QStringLiteral("the progress record holds no saved download "
                                       "(chunckObject with a uri)"));
    try {
        // Called for its exception alone; the converted result is dropped, and the caller gets the
        // record in its stored form.
        savedDownloadOf(progressRecord);
    } catch (const VarnError& e) {
        throw VarnError(QStringLiteral("the progress record holds a damaged saved download: %1")
                            .arg(e.message()));
    }
    return *saved;
}

// Sets each listed member, even one the source lacks, and leaves out the rest. An id that the
// caller's record carries therefore reaches the layer only when it is listed.
Record copyOf(const Record& source, const QStringList& members) {
    Record copy;
    for (const QString& member : members)
        copy.set(member, source.value(member));
    return copy;
}

// The id is left out on purpose of insertion: addQueue stores these members alone, while
// updateQueue puts the id in front of them to name the row.
const QStringList& queueMembers() {
    static const QStringList members{QueueRecord::QUEUE_NAME, QueueRecord::QUEUE_COUNT,
                                     QueueRecord::QUEUE_URL, QueueRecord::QUEUE_SUCCESS,
                                     QueueRecord::QUEUE_DATE};
    return members;
}

db::dataBaseManager& layer() {
    return db::dataBaseManager::instance();
}

} // namespace

// The password is looked up by the full path of the database file, so another home directory means
// another lookup.
QString VARNDBManager::DB_PWD() {
    return platform::Settings().dbPassword(databaseFile());
}

QString VARNDBManager::databaseFile() {
    return QDir(platform::Paths::homeDir()).filePath(DB_FILE);
}

VARNDBManager::VARNDBManager() = default;
VARNDBManager::~VARNDBManager() = default;

// The order matters: file name, configuration, listeners, open. The first call stands outside the
// try block so that a refusal on an open layer leaves the working listeners in place. A failure
// after that drops the listeners and reaches the caller, who may call again.
void VARNDBManager::initDB() {
    // Refused while the layer is open, before anything is changed.
    layer().setDbFile(DB_FILE);
    try {
        if (m_failedStart) {
            // The layer still holds the tables of the attempt that failed.
            db::dataBaseManager::shutdown();
            layer().setDbFile(DB_FILE);
        }
        // Set before the work and cleared after the open, so an exception anywhere between leaves
        // it true. The next call then shuts the half-configured layer down first; otherwise the
        // tables would be registered a second time.
        m_failedStart = true;
        configureLayer();
        // Must come before openDatabase, so that an event raised while the file is opened finds
        // its handler.
        listenToLayer();
        layer().openDatabase();
        m_failedStart = false;
    } catch (const VarnError&) {
        // Gives up the context that the handlers were registered with; the next attempt makes a
        // new one.
        m_listenerContext.reset();
        throw;
    }
}

// Everything here has to be known before the file is opened: the password, the layout version with
// its upgrade steps, and the tables. A statement resource that cannot be read throws from the
// loop, and initDB then treats the start as failed.
void VARNDBManager::configureLayer() {
    layer().setDbPwd(DB_PWD());
    layer().setSchemaVersion(TableLayout::VERSION, &TableLayout::upgradeFrom);
    const TableStatements tables[] = {
        {DOWNLOAD_TABLE_INDEX, DOWNLOAD_TABLE_NAME, "CREATE_DOWNLOAD_TABLE_SQL",
         "POPULATE_DOWNLOAD_TABLE_SQL", "ADD_ROW_DOWNLOAD_SQL", "UPDATE_ROW_DOWNLOAD_SQL",
         "DELETE_ROW_DOWNLOAD_SQL"},
        {DOWNLOAD_PROGRESS_TABLE_INDEX, DOWNLOAD_PROGRESS_TABLE_NAME,
         "CREATE_DOWNLOAD_PROGRESS_TABLE_SQL", "POPULATE_DOWNLOAD_PROGRESS_TABLE_SQL",
         "ADD_ROW_DOWNLOAD_PROGRESS_SQL", "UPDATE_ROW_DOWNLOAD_PROGRESS_SQL",
         "DELETE_ROW_DOWNLOAD_PROGRESS_SQL"},
        {DOWNLOAD_QUE_TABLE_INDEX, DOWNLOAD_QUE_TABLE_NAME, "CREATE_DOWNLOAD_QUE_TABLE_SQL",
         "POPULATE_DOWNLOAD_QUE_TABLE_SQL", "ADD_ROW_DOWNLOAD_QUE_SQL",
         "UPDATE_ROW_DOWNLOAD_QUE_SQL", "DELETE_ROW_DOWNLOAD_QUE_SQL"},
    };
    // The layer knows a table by its position: register in index order.
    for (const TableStatements& t : tables) {
        const auto text = [](const char* name) {
            return StatementText::named(QLatin1String(name));
        };
        layer().setDbTable(db::tableFactory::createObject(t.index, t.name, text(t.create),
                                                          text(t.populate), text(t.addRow),
                                                          text(t.updateRow), text(t.deleteRow)));
    }
    // Names the queue table by its index, so it follows the loop that registers the table.
    layer().setAmendment(DOWNLOAD_QUE_TABLE_INDEX, QueueMarks::amendment());
}

void VARNDBManager::listenToLayer() {
    // Replaces and destroys an earlier context. The handler captures this, hence a context that
    // this manager owns.
    m_listenerContext = std::make_unique<QObject>();
    auto& hub = db::DBEventDispatcher::getInstance();
    const auto handler = [this](const db::DBEvents& event) { handleDBEvents(event); };
    hub.addEventListener(db::DBEvents::DB_POPULATED, m_listenerContext.get(), handler);
    hub.addEventListener(db::DBEvents::DB_UPDATE_DONE, m_listenerContext.get(), handler);
}

void VARNDBManager::handleDBEvents(const db::DBEvents& event) {
    const QList<db::TableListModel*> lists = event.dbData();
    if (event.type() == db::DBEvents::DB_POPULATED) {
        // Counts on the progress table's index lying between the other two, so that one loop
        // covers all three tables.
        for (int i = DOWNLOAD_TABLE_INDEX; i <= DOWNLOAD_QUE_TABLE_INDEX; ++i)
            assignList(i, lists);
    } else if (event.type() == db::DBEvents::DB_UPDATE_DONE) {
        // An update concerns one table, and only that table's list is handed over again.
        assignList(event.dbTableIndex(), lists);
    }
}

void VARNDBManager::assignList(int tableIndex, const QList<db::TableListModel*>& lists) {
    // The index of an update event arrives here unchecked. One outside the lists, or a list that
    // is null, leaves the shared state as it was.
    if (tableIndex < 0 || tableIndex >= lists.size() || lists.at(tableIndex) == nullptr)
        return;
    vo::orvaneVo& state = vo::orvaneVo::instance();
    db::TableListModel* list = lists.at(tableIndex);
    switch (tableIndex) {
    case DOWNLOAD_TABLE_INDEX:
        state.setDbdata(list);
        break;
    case DOWNLOAD_PROGRESS_TABLE_INDEX:
        state.setDbprogressdata(list);
        break;
    case DOWNLOAD_QUE_TABLE_INDEX:
        state.setDbdownloadqueuedata(list);
        break;
    default:
        break;
    }
}

// naming returns what its step returns, so the layer's answer passes through to StoreWatcher,
// which also relies on failures arriving as VarnError.
bool VARNDBManager::refresh() {
    return naming("Reading the tables again", [] { return layer().refresh(); });
}

void VARNDBManager::addDownload(const db::Record& fileInfo) {
    naming("Adding the download to the history", [&] {
        const QVariant date = fileInfo.value(keys::DATE);
        // The date must be a QDateTime, not text: it is formatted here for the column. Anything
        // else is refused before a row is written.
        if (date.typeId() != QMetaType::QDateTime)
            throw VarnError(QStringLiteral("the file info holds no date"));
        // Translates the front end's member names to the column names, for example fileName to
        // downloaded_file.
        const Record history{{keys::DOWNLOADED_FILE, fileInfo.value(keys::FILE_NAME)},
                             {keys::DOWNLOAD_URL, fileInfo.value(keys::FILE_URL)},
                             {keys::DOWNLOAD_SUCCESS, fileInfo.value(keys::SUCCESS)},
                             {keys::DOWNLOAD_DATE, vo::DateText::format(date.toDateTime())}};
        layer().insertInfo(history, DOWNLOAD_TABLE_INDEX);
    });
}

void VARNDBManager::addProgress(const db::Record& rec) {
    naming("Saving the download", [&] {
        // Throws when the record could not be resumed later, so nothing is inserted in that case.
        savedDownload(rec);
        const Record progress = copyOf(rec, {keys::QUEUE_ID, keys::CHUNCK_OBJECT, keys::LAST_DATE});
        layer().insertInfo(progress, DOWNLOAD_PROGRESS_TABLE_INDEX);
    });
}

void VARNDBManager::addQueue(const db::Record& queue) {
    naming("Adding the queue",
           [&] { layer().insertInfo(copyOf(queue, queueMembers()), DOWNLOAD_QUE_TABLE_INDEX); });
}

void VARNDBManager::updateDownload(const db::Record& historyRecord) {
    naming("Updating the history record",
           [&] { layer().updateInfo(historyRecord, DOWNLOAD_TABLE_INDEX); });
}

void VARNDBManager::updateProgress(const db::Record& progressRecord) {
    naming("Updating the saved download", [&] {
        // The same check as in addProgress, but the record is then passed whole, because the
        // update needs its id to find the row.
        savedDownload(progressRecord);
        layer().updateInfo(progressRecord, DOWNLOAD_PROGRESS_TABLE_INDEX);
    });
}

void VARNDBManager::updateQueue(const db::Record& queue) {
    naming("Updating the queue", [&] {
        // The id comes first and then the members of queueMembers; other members of the caller's
        // record are not passed on.
        Record written = copyOf(queue, {QueueRecord::ID});
        for (const QString& member : queueMembers())
            written.set(member, queue.value(member));
        try {
            layer().updateInfo(written, DOWNLOAD_QUE_TABLE_INDEX);
        } catch (const db::MissingRowError&) {
            // Swaps the layer's text for one that names the queue but keeps the type, so naming
            // can still recognise it and add the file.
            throw db::MissingRowError(
                QStringLiteral("the queue \"%1\" (id %2) is no longer stored: another program "
                               "removed it")
                    .arg(queue.value(QueueRecord::QUEUE_NAME).toString(),
                         queue.value(QueueRecord::ID).toString()));
        }
    });
}

void VARNDBManager::markQueueEntryDone(const db::Record& queue, qint64 position) {
    naming("Marking the queue entry done", [&] {
        const QVariant id = queue.value(QueueRecord::ID);
        const auto queueId = Record::integerValue(id);
        const auto entry = QueueRecord::entryAt(queue, position);
        // Needs both an integer id and an entry at the position; otherwise it throws before the
        // entry or the file is changed.
        if (!queueId || !entry)
            throw VarnError(QStringLiteral("the queue \"%1\" holds no entry at position %2")
                                .arg(queue.value(QueueRecord::QUEUE_NAME).toString())
                                .arg(position));
        vo::QueueEntry::setSuccess(*entry, true);
        try {
            // Writes one mark instead of the whole queue. The mark carries the entry's own URL,
            // because QueueMarks::apply compares it with the entry at that position.
            layer().amendRow(DOWNLOAD_QUE_TABLE_INDEX, id, QueueMarks::markStatement(),
                             QueueMarks::mark(*queueId, position, vo::QueueEntry::url(*entry)));
        } catch (const db::MissingRowError&) {
            throw db::MissingRowError(
                QStringLiteral("the queue \"%1\" (id %2) is no longer stored: another program "
                               "removed it")
                    .arg(queue.value(QueueRecord::QUEUE_NAME).toString(), id.toString()));
        }
    });
}

void VARNDBManager::deleteDownloadData(const db::Record& historyRecord) {
    naming("Deleting the history record",
           [&] { layer().deleteInfo(historyRecord, DOWNLOAD_TABLE_INDEX); });
}

void VARNDBManager::deleteProgressData(const db::Record& progressRecord) {
    naming("Deleting the saved download",
           [&] { layer().deleteInfo(progressRecord, DOWNLOAD_PROGRESS_TABLE_INDEX); });
}

void VARNDBManager::deleteQueue(const db::Record& queue) {
    naming("Deleting the queue", [&] { layer().deleteInfo(queue, DOWNLOAD_QUE_TABLE_INDEX); });
}

void VARNDBManager::setQueueObjectStatus(const db::Record& progressRecord) {
    naming("Marking the queue entry done", [&] {
        // A record without a usable saved download throws here, before any queue is looked at.
        const QString uri = savedDownload(progressRecord).value(keys::URI).toString();
        const QVariant queueId = progressRecord.value(keys::QUEUE_ID);
        // The queue as stored now: another process may have marked, changed or removed it.
        layer().refresh();
        // A copy of the handles: writing a queue replaces its list element while we walk.
        const QList<Record> queues = vo::orvaneVo::instance().dbdownloadqueuedata()->rows();
        for (const Record& queue : queues) {
            // With no queue of that id the loop ends without writing, which is not an error.
            if (Record::sameValue(queue.value(QueueRecord::ID), queueId))
                markEntriesDone(queue, uri);
        }
    });
}

// The record holds the URL as given (older builds: decoded), the entry the URL as typed: both
// are compared decoded.
void VARNDBManager::markEntriesDone(const db::Record& queue, const QString& uri) {
    // Decoding both sides makes "a%20b" and "a b" equal.
    const QString decoded = percentDecode(uri);
    const Record map = QueueRecord::entryMap(queue);
    QList<qint64> matched;
    // Only keys that are positions are walked, which is why the position can be dereferenced
    // below. A URL that occurs twice in the queue yields two matches.
    for (const QString& key : map.positionKeys()) {
        const auto entry = Record::fromVariant(map.value(key));
        if (entry && percentDecode(vo::QueueEntry::url(*entry)) == decoded)
            matched.append(*Record::position(key));
    }
    if (matched.isEmpty())
        return;
    // Set before the count below, so that the new entries are included: with 3 entries, 2 already
    // done and 1 matched, successCount gives 3 and equals the queue's count.
    for (const qint64 position : std::as_const(matched))
        vo::QueueEntry::setSuccess(*QueueRecord::entryAt(queue, position), true);
    try {
        // A queue finished now is written whole, which holds its marks.
        if (Record::sameValue(QueueRecord::successCount(queue),
                              queue.value(QueueRecord::QUEUE_COUNT))) {
            Record finished = queue;
            finished.set(QueueRecord::QUEUE_SUCCESS, true);
            layer().updateInfo(queue, DOWNLOAD_QUE_TABLE_INDEX);
            return;
        }
        // An unfinished queue gets one mark per match. If the queue turns out to be gone, the
        // exception ends the loop at the first of them.
        for (const qint64 position : std::as_const(matched))
            VARNDBManager::instance().markQueueEntryDone(queue, position);
    } catch (const db::MissingRowError& e) {
        // Removed meanwhile: a queue that is gone has no entry to mark, and is not made again.
        qCInfo(lcTables, "%s", qPrintable(e.message()));
    }
}

void VARNDBManager::dropDownloadTable() {
    naming("Clearing the history", [&] { layer().dropTableData(DOWNLOAD_TABLE_INDEX); });
}

void VARNDBManager::dropProgressTable() {
    naming("Clearing the saved downloads",
           [&] { layer().dropTableData(DOWNLOAD_PROGRESS_TABLE_INDEX); });
}

void VARNDBManager::dropQueueTable() {
    naming("Clearing the queues", [&] { layer().dropTableData(DOWNLOAD_QUE_TABLE_INDEX); });
}

std::optional<db::Record> VARNDBManager::lastProgressRecord() {
    const db::TableListModel* rows = vo::orvaneVo::instance().dbprogressdata();
    if (!rows || rows->count() == 0) // no list before the database is open
        return std::nullopt;
    // Takes the last row in the list's own order; no dates are compared.
    return rows->at(rows->count() - 1);
}

// Gathers the chunk file names held by the progress records in the shared list, so it reflects the
// last read of the table. A name found in several records is returned once.
QSet<QString> VARNDBManager::savedChunkFiles() {
    QSet<QString> files;
    for (const Record& progress : vo::orvaneVo::instance().dbprogressdata()->rows()) {
        const std::optional<Record> saved =
            Record::fromVariant(progress.value(keys::CHUNCK_OBJECT));
        if (!saved)
            continue;
        // Walking the position keys skips uri, maxChunks and the other members that are not
        // chunks.
        for (const QString& key : saved->positionKeys()) {
            const std::optional<Record> chunk = Record::fromVariant(saved->value(key));
            const QVariant bytes = chunk ? chunk->value(keys::BYTES) : QVariant();
            // A chunk whose bytes member is missing, empty or not text names no file and adds
            // nothing.
            if (db::kindOf(bytes) == db::ValueKind::Text && !bytes.toString().isEmpty())
                files.insert(bytes.toString());
        }
    }
    return files;
}

} // namespace varn
