/*
 * Passes each call of the layer's users on to the object that does the work. Settings go to the
 * shared dbVo, and row operations go to the querry classes, which get the record or id together
 * with the table index. The settings that define the file, its key and its tables are refused once
 * dbVo reports the database loaded, while the busy timeout may change at any time. The manager
 * keeps no state of its own, so shutdown only has to release the shared objects.
 */
#include "utils/db/dataBaseManager.h"

#include "platform/VarnError.h"
#include "utils/db/querry/amend.h"
#include "utils/db/querry/create.h"
#include "utils/db/querry/deleteRow.h"
#include "utils/db/querry/dropTable.h"
#include "utils/db/querry/find.h"
#include "utils/db/querry/insert.h"
#include "utils/db/querry/open.h"
#include "utils/db/querry/readRow.h"
#include "utils/db/querry/refresh.h"
#include "utils/db/querry/update.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db {

dataBaseManager::dataBaseManager() = default;

// Called first in each guarded setter, so a refused call changes nothing.
void dataBaseManager::requireNotOpen() const {
    if (dbVo::instance().isLoaded())
        throw VarnError(QStringLiteral("The database %1 is open: its file, key and tables are set "
                                       "before it is opened.")
                            .arg(dbVo::instance().databaseFilePath()));
}

void dataBaseManager::setDbPath(const QString& folder) {
    requireNotOpen();
    dbVo::instance().setDbPath(folder);
}

void dataBaseManager::setDbFile(const QString& fileName) {
    requireNotOpen();
    dbVo::instance().setDbFile(fileName);
}

void dataBaseManager::setDbTable(const Record& descriptor) {
    requireNotOpen();
    // Works on a copy, so the caller's descriptor does not gain the extra member. The table name
    // goes into the statement exactly as the descriptor writes it.
    Record registered = descriptor;
    registered.set(QStringLiteral("dropTable"),
                   QStringLiteral("DROP TABLE IF EXISTS ") +
                       descriptor.value(QStringLiteral("tableName")).toString());
    dbVo::instance().setDbTable(registered);
}

void dataBaseManager::setDbPwd(const QString& password) {
    requireNotOpen();
    dbVo::instance().setDbPwd(password.toUtf8());
}

void dataBaseManager::setSchemaVersion(int version, SchemaUpgrade upgradeFrom) {
    requireNotOpen();
    dbVo::instance().setSchemaVersion(version, std::move(upgradeFrom));
}

void dataBaseManager::setAmendment(int tableIndex, RowAmendment amendment) {
    requireNotOpen();
    dbVo::instance().setAmendment(tableIndex, std::move(amendment));
}

// Has no check for an open database, unlike the other setters.
void dataBaseManager::setBusyTimeout(int milliseconds) {
    dbVo::instance().setBusyTimeoutMs(milliseconds);
}

void dataBaseManager::openDatabase() {
    querry::open::instance().execute(DB_Internal{});
}

void dataBaseManager::insertInfo(const Record& record, int tableIndex) {
    querry::insert::instance().execute(DB_Internal{}, record, tableIndex);
}

void dataBaseManager::updateInfo(const Record& record, int tableIndex) {
    querry::update::instance().execute(DB_Internal{}, record, tableIndex);
}

void dataBaseManager::deleteInfo(const Record& record, int tableIndex) {
    querry::deleteRow::instance().execute(DB_Internal{}, record, tableIndex);
}

void dataBaseManager::dropTableData(int tableIndex) {
    querry::dropTable::instance().execute(DB_Internal{}, tableIndex);
}

void dataBaseManager::amendRow(int tableIndex, const QVariant& id, const QString& sql,
                               const Record& parameters) {
    querry::amend::row(DB_Internal{}, tableIndex, id, sql, parameters);
}

bool dataBaseManager::refresh() {
    return querry::refresh::instance().execute(DB_Internal{});
}

// Gives 0 while no refresh object exists, without asking for the instance.
int dataBaseManager::refreshReads() const {
    return querry::refresh::exists() ? querry::refresh::instance().reads() : 0;
}

// The querry call takes the id before the table index, the reverse of the order here.
std::optional<Record> dataBaseManager::readRow(int tableIndex, const QVariant& id) {
    return querry::readRow::execute(DB_Internal{}, id, tableIndex);
}

// The database is released first, dbVo only after the querry objects, and this manager last. The
// method is static, so it touches no member after its own object is gone. References to the
// manager or to row lists must not be used afterwards. amend and readRow are called through static
// functions and have nothing to release here.
void dataBaseManager::shutdown() {
    querry::open::release();
    querry::refresh::release();
    querry::create::release();
    querry::find::release();
    querry::insert::release();
    querry::update::release();
    querry::deleteRow::release();
    querry::dropTable::release();
    dbVo::release();
    release();
}

} // namespace varn::db
