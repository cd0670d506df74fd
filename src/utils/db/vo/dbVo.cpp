/*
 * Holds the database layer's shared state: file location, key, timeout, connection and, for the
 * tables, lists that run parallel by index. Tables are registered first through setDbTable; their
 * row lists must then be appended in the same order, because rowList finds a list by position
 * alone. The bounds check in descriptor also guards schema, setAmendment and rowList.
 */
#include "utils/db/vo/dbVo.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QDir>

namespace varn::db {

namespace {

// Takes the place of an absent upgrade function, so a call reports the version it was given
// instead of failing on an empty function.
QString noUpgrade(int from) {
    throw VarnError(
        QStringLiteral("No upgrade of the tables from layout version %1 is known.").arg(from));
}

} // namespace

dbVo::dbVo() : m_schemaUpgrade(noUpgrade) {}

// The key does not outlive the layer in this object's memory.
dbVo::~dbVo() {
    _dbPwd.fill('\0');
}

QString dbVo::dbPath() const {
    return _dbPath.isEmpty() ? platform::Paths::homeDir() : _dbPath;
}

QString dbVo::databaseFilePath() const {
    return QDir(dbPath()).filePath(_dbFile);
}

void dbVo::setDbPwd(const QByteArray& key) {
    _dbPwd.fill('\0');
    _dbPwd = key;
}

void dbVo::setBusyTimeoutMs(int ms) {
    m_busyTimeoutMs = ms;
    // An open connection takes the new limit at once; setDbConnection does not pass the stored
    // value on to a later one.
    if (_dbConnection)
        _dbConnection->setBusyTimeout(ms);
}

void dbVo::setSchemaVersion(int version, SchemaUpgrade upgradeFrom) {
    m_schemaVersion = version;
    m_schemaUpgrade = upgradeFrom ? std::move(upgradeFrom) : noUpgrade;
}

void dbVo::setDbConnection(std::unique_ptr<Connection> connection) {
    _dbConnection = std::move(connection);
}

void dbVo::setDbTable(const Record& descriptor) {
    _dbTable.append(descriptor);
    // Appending to both lists here keeps a table's descriptor and schema at the same index.
    m_schemas.append(TableSchema::fromCreateStatement(
        descriptor.value(QStringLiteral("createTable")).toString()));
}

const Record& dbVo::descriptor(int tableIndex) const {
    if (tableIndex < 0 || tableIndex >= _dbTable.size())
        throw VarnError(
            QStringLiteral("No table is registered with the index %1.").arg(tableIndex));
    return _dbTable.at(tableIndex);
}

const TableSchema& dbVo::schema(int tableIndex) const {
    // Called only for its exception on a bad index.
    descriptor(tableIndex);
    return m_schemas.at(tableIndex);
}

void dbVo::setAmendment(int tableIndex, RowAmendment amendment) {
    descriptor(tableIndex);
    m_amendments.insert(tableIndex, std::move(amendment));
}

const RowAmendment* dbVo::amendment(int tableIndex) const {
    // Not range-checked: an unregistered index gives nullptr, just like a table without an
    // amendment.
    const auto it = m_amendments.constFind(tableIndex);
    return it == m_amendments.constEnd() ? nullptr : &it.value();
}

void dbVo::setDbTableData(std::unique_ptr<TableListModel> rows) {
    // The plain pointer has to be taken before the move below empties rows.
    _dbTableData.append(rows.get());
    m_ownedLists.push_back(std::move(rows));
}

TableListModel& dbVo::rowList(int tableIndex) const {
    descriptor(tableIndex);
    if (tableIndex >= _dbTableData.size())
        throw VarnError(QStringLiteral("The table with the index %1 is not loaded: the database %2 "
                                       "has not been opened.")
                            .arg(tableIndex)
                            .arg(databaseFilePath()));
    return *_dbTableData.at(tableIndex);
}

} // namespace varn::db
