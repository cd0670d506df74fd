#include "utils/db/querry/RowOperation.h"

#include "utils/db/Connection.h"
#include "utils/db/events/DBEventDispatcher.h"
#include "utils/db/querry/refresh.h"
#include "utils/db/vo/dbVo.h"

namespace varn::db::querry {

Connection& RowOperation::connection(dbVo& vo) {
    // A row operation needs the file that was loaded: one deleted or replaced meanwhile is
    // opened again by name, which in update mode fails for a missing file.
    if (vo.dbConnection() && !vo.dbConnection()->stillNamesItsFile()) {
        vo.setDbConnection(nullptr);
        refresh::instance().forget();
    }
    if (!vo.dbConnection()) {
        const auto mode =
            vo.dbPwd().isEmpty() ? Connection::Mode::Create : Connection::Mode::Update;
        vo.setDbConnection(std::make_unique<Connection>(vo.databaseFilePath(), mode, vo.dbPwd(),
                                                        vo.busyTimeoutMs()));
    }
    return *vo.dbConnection();
}

void RowOperation::notify(const dbVo& vo, std::optional<int> tableIndex) {
    const QString& type = tableIndex ? DBEvents::DB_UPDATE_DONE : DBEvents::DB_POPULATED;
    DBEventDispatcher::getInstance().dispatchEvent(
        DBEvents(type, DBEvents::payload(vo.dbTableData(), tableIndex)));
}

} // namespace varn::db::querry
