#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/events/DBEvents.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace varn {

// The application's persistence: the encrypted file "varnhistory.db" in the home folder with
// its three tables (download history, saved downloads, download queues), opened and loaded by
// the database layer once per run. After loading, dbdata, dbprogressdata and dbdownloadqueuedata
// of orvaneVo are the layer's live row lists and stay so for the run, so the screens observing
// them see every change made here, and, through refresh(), every change another process (varn-cli,
// which shares the file) made.
//
// Every operation is synchronous and takes records by handle. The add operations and
// updateQueue hand the layer a new record (which becomes the list element, with its id for an
// insert) and leave the caller's record unchanged; structured members (chunckObject, queue_url)
// are shared, not copied. Every failure throws varn::VarnError naming the database file; the
// in-memory effects of a failure are the layer's (a failed insert or update changes no list).
//
// One object per process: instance(); a second construction throws "Singelton error".
class VARNDBManager : public SingleInstance<VARNDBManager> {
public:
    static inline const QString DB_FILE = QStringLiteral("varnhistory.db");
    static constexpr int DOWNLOAD_TABLE_INDEX = 0;
    static inline const QString DOWNLOAD_TABLE_NAME = QStringLiteral("varndownload");
    static constexpr int DOWNLOAD_PROGRESS_TABLE_INDEX = 1;
    static inline const QString DOWNLOAD_PROGRESS_TABLE_NAME =
        QStringLiteral("varndownloadProgress");
    static constexpr int DOWNLOAD_QUE_TABLE_INDEX = 2;
    static inline const QString DOWNLOAD_QUE_TABLE_NAME = QStringLiteral("varndownloadQue");

    // The database password: a setting of the installation (see platform::Settings), never in
    // code. Never log or show it.
    static QString DB_PWD();
    // The database file: DB_FILE in the user's home folder.
    static QString databaseFile();

    VARNDBManager();
    ~VARNDBManager();

    // Configures the layer (file, password, the three tables in index order), listens to its
    // notifications and opens the file, creating what is missing. Throws when the file cannot be
    // opened (wrong password, not a database, damaged): nothing is loaded and the file is left
    // as it was. After such a failure initDB may be called again.
    void initDB();
    // "dbpopulated" points the three lists of orvaneVo at the layer's row lists; "dbupdatedone"
    // points only the changed table's list. Other notifications and indexes are ignored.
    void handleDBEvents(const db::DBEvents& event);

    // Brings the three lists to what the file holds now: call it right before acting on a
    // queue, a saved download or a history row, so the action never meets a copy another process
    // has made stale; StoreWatcher calls it every second while the app runs. Cheap when no other
    // process has committed since the last read (one pragma, nothing read, false returned).
    // Otherwise the tables are read again and true returned: rows removed elsewhere leave their
    // lists, new rows are appended, changed rows are replaced by new records (a holder of the old
    // record keeps a stale copy: look rows up again by id), unchanged rows keep their records.
    // False without an open database. Throws VarnError naming the file when it cannot be read;
    // the lists are then unchanged.
    bool refresh();

    // fileInfo: fileName, fileURL, success, date (a QDateTime, stored in the date text form).
    void addDownload(const db::Record& fileInfo);
    // rec: queueId (0 or a queue's id as decimal text), chunckObject (the saved-download record,
    // a Record with a uri), lastDate (a QDateTime, stored as milliseconds). Without a
    // saved-download record it throws and stores nothing.
    void addProgress(const db::Record& rec);
    // A queue record without id (queue_name, queue_count, queue_url, queue_success, queue_date).
    void addQueue(const db::Record& queue);

    // The row with the record's id is replaced by the record itself, which carries exactly the
    // table's columns. When another process has removed that row, nothing is written (the row
    // is not made again), the row leaves its list and db::MissingRowError (a VarnError) is
    // thrown; the same holds for updateProgress and updateQueue.
    void updateDownload(const db::Record& historyRecord);
    // As updateDownload; refuses a record without a saved-download record like addProgress.
    void updateProgress(const db::Record& progressRecord);
    // The row with the queue's id becomes a new record holding the queue's six members (its
    // entries' marks, see QueueMarks, are then in the record). A queue removed meanwhile fails
    // with MissingRowError naming the queue.
    void updateQueue(const db::Record& queue);
    // Marks the entry at `position` (zero-based) of the queue done, in memory and in the file,
    // at a cost that does not grow with the queue (a mark beside the record, which is not
    // written). The listed queue with that id is reported changed. Throws VarnError when the
    // queue holds no entry there, and MissingRowError naming the queue when it was removed
    // meanwhile (nothing is written, the queue leaves its list).
    void markQueueEntryDone(const db::Record& queue, qint64 position);

    // By id; a record whose id matches no row changes no list.
    void deleteDownloadData(const db::Record& historyRecord);
    void deleteProgressData(const db::Record& progressRecord);
    void deleteQueue(const db::Record& queue);

    // Marks done every entry of the queue whose id equals the record's queueId (by value) whose
    // percent-decoded URL is the uri of the record's chunckObject (the URL the download used;
    // the entry holds the URL as typed); a queue whose entries are then all done is finished.
    // The lists are refreshed first, so the queue as stored now is marked (not a stale copy
    // that would undo another process's marks). Each matched entry gets its mark
    // (markQueueEntryDone); a queue that is then finished is written whole. No match, or a queue
    // removed meanwhile: nothing changes and nothing is written.
    void setQueueObjectStatus(const db::Record& progressRecord);

    // Drop a table and empty its list at once; the table returns at its next insert or start.
    void dropDownloadTable();
    void dropProgressTable();
    void dropQueueTable();

    // The saved download the download view offers: the last progress record, if any.
    static std::optional<db::Record> lastProgressRecord();
    // Every chunk file named by a progress record (the `bytes` of its entries): the files a
    // sweep of the chunk folder must keep.
    static QSet<QString> savedChunkFiles();

private:
    void configureLayer();
    void listenToLayer();
    static void assignList(int tableIndex, const QList<db::TableListModel*>& lists);
    static void markEntriesDone(const db::Record& queue, const QString& uri);

    // Listeners attached to the layer's hub live as long as this object: a new initDB (after a
    // restart of the layer) replaces them instead of adding a second set.
    std::unique_ptr<QObject> m_listenerContext;
    bool m_failedStart = false;
};

} // namespace varn
