#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/RowAmendment.h"
#include "utils/db/SchemaVersion.h"
#include "utils/db/vo/Record.h"

#include <QString>
#include <optional>

namespace varn::db {

// The face of the database layer. Calling order: setDbFile, setDbPwd (and setDbPath when the
// home folder is not wanted), setDbTable once per table in index order (descriptors from
// tableFactory), then listeners on DBEventDispatcher, then openDatabase once per run, and only
// then the row operations. Every operation is synchronous: its list change and notification
// have happened when it returns, and every failure throws varn::VarnError to the caller.
//
// Rows are Records whose members are the column names. Records handed to insertInfo and
// updateInfo carry exactly the statement's parameters (no leading ":"); deleteInfo needs only
// "id". Ids match by value (3 matches "3").
class dataBaseManager : public SingleInstance<dataBaseManager> {
public:
    dataBaseManager();

    void setDbPath(const QString& folder);
    void setDbFile(const QString& fileName);
    // Adds "dropTable" ("DROP TABLE IF EXISTS " + tableName) to the descriptor and registers it.
    void setDbTable(const Record& descriptor);
    // The key is the UTF-8 bytes of the password; an empty password means no encryption.
    void setDbPwd(const QString& password);
    // The layout version of the registered tables (0 unless set), which a new file is given.
    // At loading, a file of an older version is upgraded: upgradeFrom(v) gives the statements
    // that take it from v to v + 1, run in turn in one transaction; a file of a newer version
    // is refused with an error naming it.
    void setSchemaVersion(int version, SchemaUpgrade upgradeFrom);
    // Side rows that amend the rows of a registered table whenever they are read (see
    // RowAmendment); set before the file is opened.
    void setAmendment(int tableIndex, RowAmendment amendment);
    // How long a statement waits for another process's lock on the file (default 5000 ms).
    void setBusyTimeout(int milliseconds);

    // Opens the file (creating it when missing or empty), checks it, creates what is missing,
    // loads all tables and sends "dbpopulated". A wrong key, a file that is not a database or a
    // damaged file throws an error naming the file, loads nothing and leaves the file untouched.
    void openDatabase();
    // Brings the row lists to what the file holds now, when another process has committed to
    // it since the last read (else reads nothing and returns false); see querry::refresh. Rows
    // whose stored values did not change keep their records; a changed list sends
    // "dbupdatedone". False while the file is not loaded. Throws like a row operation.
    bool refresh();
    // How many refreshes of this run read the tables.
    int refreshReads() const;

    void insertInfo(const Record& record, int tableIndex);
    // Fails with MissingRowError when the file holds no row with the record's id (another
    // process removed it): nothing is written, and a listed row of that id leaves its list.
    void updateInfo(const Record& record, int tableIndex);
    void deleteInfo(const Record& record, int tableIndex);
    void dropTableData(int tableIndex);
    // Writes a side row for the listed row with `id` of a table with an amendment: `sql` with
    // the members of `parameters` as its parameters (see querry::amend::row). Fails with
    // MissingRowError, like updateInfo, when the statement changes nothing.
    void amendRow(int tableIndex, const QVariant& id, const QString& sql, const Record& parameters);
    // The row with this id as the file holds it now (another process may have written it since
    // loading), or nothing; the row lists stay as they are.
    std::optional<Record> readRow(int tableIndex, const QVariant& id);

    // Ends the run of the layer: closes the file and destroys the layer's objects, row lists
    // included. For the end of the process, and for tests that start the layer again.
    static void shutdown();

private:
    void requireNotOpen() const;
};

} // namespace varn::db
