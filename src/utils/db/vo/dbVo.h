#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/Connection.h"
#include "utils/db/RowAmendment.h"
#include "utils/db/SchemaVersion.h"
#include "utils/db/TableSchema.h"
#include "utils/db/vo/Record.h"
#include "utils/db/vo/TableListModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace varn::db {

// The layer's configuration and state, internal to the layer: where the file is, its key, the
// registered tables (descriptor and column kinds, by table index), the row lists loaded from the
// file, and the connection.
//
// The connection stays open from loading to the end of the run instead of being opened for each
// operation: every keyed open derives the key again (40-60 ms here), which would put that
// delay on the event thread for each row written. An idle connection holds no lock on the file,
// so another process (varn-cli) can use the file meanwhile; every statement waits for the
// other's lock for up to the busy timeout.
class dbVo : public SingleInstance<dbVo> {
public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    dbVo();
    ~dbVo();

    QString dbFile() const { return _dbFile; }
    void setDbFile(const QString& file) { _dbFile = file; }
    // The folder of the file; the user's home folder unless set.
    QString dbPath() const;
    void setDbPath(const QString& path) { _dbPath = path; }
    QString databaseFilePath() const;

    const QByteArray& dbPwd() const { return _dbPwd; }
    void setDbPwd(const QByteArray& key);

    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int ms);

    // The layout version of the registered tables and the steps up to it from older ones; 0 and
    // no steps unless set.
    int schemaVersion() const { return m_schemaVersion; }
    const SchemaUpgrade& schemaUpgrade() const { return m_schemaUpgrade; }
    void setSchemaVersion(int version, SchemaUpgrade upgradeFrom);

    Connection* dbConnection() const { return _dbConnection.get(); }
    void setDbConnection(std::unique_ptr<Connection> connection);

    // Registering a table appends its descriptor (and the kinds of its columns).
    const QList<Record>& dbTable() const { return _dbTable; }
    void setDbTable(const Record& descriptor);
    // The descriptor and the column kinds of a registered table; throws for any other index.
    const Record& descriptor(int tableIndex) const;
    const TableSchema& schema(int tableIndex) const;
    // The amendment of a registered table's rows (RowAmendment), or nothing.
    void setAmendment(int tableIndex, RowAmendment amendment);
    const RowAmendment* amendment(int tableIndex) const;

    // The loaded row lists; assigning a list appends it. Empty until loading succeeded.
    const QList<TableListModel*>& dbTableData() const { return _dbTableData; }
    void setDbTableData(std::unique_ptr<TableListModel> rows);
    bool isLoaded() const { return m_loaded; }
    void markLoaded() { m_loaded = true; }
    // The row list of a loaded table; throws when the table has none.
    TableListModel& rowList(int tableIndex) const;

private:
    QString _dbFile;
    QString _dbPath;
    QByteArray _dbPwd;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    int m_schemaVersion = 0;
    SchemaUpgrade m_schemaUpgrade;
    std::unique_ptr<Connection> _dbConnection;
    QList<Record> _dbTable;
    QList<TableSchema> m_schemas;
    QHash<int, RowAmendment> m_amendments;
    std::vector<std::unique_ptr<TableListModel>> m_ownedLists;
    QList<TableListModel*> _dbTableData;
    bool m_loaded = false;
};

} // namespace varn::db
