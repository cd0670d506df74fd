/*
 * Builds table definitions for the database tests and hands them to the shared database manager.
 * configure() stores folder, file and password in that manager, then registers the records made by
 * history(), progress() and queue(). The caller opens the database after that and names a table by
 * its number when it inserts rows. Column names, ":column" parameters and the members of a row
 * record have to agree, so a renamed column must change in all of them.
 */
#pragma once

#include "utils/db/dataBaseManager.h"
#include "utils/db/tableFactory.h"

#include <QString>
#include <QStringList>

// Three tables shaped like the application's: declared types `int`, `String`, `Object` and
// `Boolean`, row statements with ":column" parameters.
namespace testtables {

// A table is registered under this number and later picked by it, as in insertInfo(row, kHistory),
// so the three values must stay distinct.
inline constexpr int kHistory = 0;
inline constexpr int kProgress = 1;
inline constexpr int kQueue = 2;

// The insert has no :id parameter, so a new row needs no id member; the update and the delete find
// their row by :id.
inline varn::db::Record history() {
    return varn::db::tableFactory::createObject(
        kHistory, "varndownload",
        "CREATE TABLE IF NOT EXISTS varndownload (id int PRIMARY KEY AUTOINCREMENT, "
        "downloaded_file String NOT NULL, download_url String NOT NULL, "
        "download_success String NOT NULL, download_date String NOT NULL)",
        "",
        "INSERT INTO varndownload (downloaded_file, download_url, download_success, "
        "download_date) VALUES (:downloaded_file, :download_url, :download_success, "
        ":download_date)",
        "UPDATE varndownload SET downloaded_file = :downloaded_file, download_url = "
        ":download_url, download_success = :download_success, download_date = :download_date "
        "WHERE id = :id",
        "DELETE FROM varndownload WHERE id = :id");
}

inline varn::db::Record progress() {
    return varn::db::tableFactory::createObject(
        kProgress, "varndownloadProgress",
        // A byte-order mark, as a text resource may carry, is not part of the statement.
        "\xEF\xBB\xBF"
        "CREATE TABLE IF NOT EXISTS varndownloadProgress (id int PRIMARY KEY AUTOINCREMENT, "
        "queueId String NOT NULL, chunckObject String NOT NULL, lastDate String NOT NULL)",
        "",
        "INSERT INTO varndownloadProgress (queueId, chunckObject, lastDate) VALUES (:queueId, "
        ":chunckObject, :lastDate)",
        "UPDATE varndownloadProgress SET queueId = :queueId, chunckObject = :chunckObject, "
        "lastDate = :lastDate WHERE id = :id",
        "DELETE FROM varndownloadProgress WHERE id = :id");
}

// Of the three tables, this is the one with Object and Boolean columns, so tests of structured
// values and flags need it.
inline varn::db::Record queue() {
    return varn::db::tableFactory::createObject(
        kQueue, "varndownloadQue",
        "CREATE TABLE IF NOT EXISTS varndownloadQue (id int PRIMARY KEY AUTOINCREMENT, "
        "queue_name String NOT NULL, queue_count String NOT NULL, queue_url Object NOT NULL, "
        "queue_success Boolean NOT NULL, queue_date String NOT NULL)",
        "",
        "INSERT INTO varndownloadQue (queue_name, queue_count, queue_url, queue_success, "
        "queue_date) VALUES (:queue_name, :queue_count, :queue_url, :queue_success, :queue_date)",
        "UPDATE varndownloadQue SET queue_name = :queue_name, queue_count = :queue_count, "
        "queue_url = :queue_url, queue_success = :queue_success, queue_date = :queue_date "
        "WHERE id = :id",
        "DELETE FROM varndownloadQue WHERE id = :id");
}

// Configures the layer for the file and registers the three tables (not yet opened).
inline void configure(const QString& folder, const QString& file, const QString& password) {
    // The manager is a single instance per process: a caller can fetch it again after configure()
    // and find these settings, as db_writer_helper does before openDatabase().
    auto& db = varn::db::dataBaseManager::instance();
    db.setDbPath(folder);
    db.setDbFile(file);
    db.setDbPwd(password);
    db.setDbTable(history());
    db.setDbTable(progress());
    db.setDbTable(queue());
}

// The name also ends the URL, so rows with different names differ in both columns.
// download_success is the number 1 although its column is declared String.
inline varn::db::Record historyRecord(const QString& name) {
    return varn::db::Record{{"downloaded_file", name},
                            {"download_url", "http://127.0.0.1/" + name},
                            {"download_success", 1},
                            {"download_date", "Mon Jan 1 10:00:00 GMT+0000 2024"}};
}

} // namespace testtables
