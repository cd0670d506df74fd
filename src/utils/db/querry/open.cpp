#include "utils/db/querry/open.h"

#include "utils/db/Connection.h"
#include "utils/db/CreationLock.h"
#include "utils/db/SchemaVersion.h"
#include "utils/db/querry/RowOperation.h"
#include "utils/db/querry/create.h"
#include "utils/db/querry/find.h"
#include "utils/db/querry/refresh.h"
#include "utils/db/vo/dbVo.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace varn::db::querry {
namespace {

// A file of 0 bytes is what the engine leaves when a creation was cut short: it is a new file.
bool holdsADatabase(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw VarnError(QStringLiteral("Cannot open the database %1: it is not a file.").arg(path));
    return info.exists() && info.size() > 0;
}

// The engine makes files beside the database (the file itself when it is new, its write-ahead
// log and the log's index): a folder that cannot take them is named as the cause, rather than
// left to show as a database file that cannot be opened.
void requireWritableFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw VarnError(
            QStringLiteral("Cannot open the database %1: %2 is not a folder.").arg(path, folder));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return;
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    throw VarnError(
        QStringLiteral("Cannot open the database %1: the folder %2 cannot be written (%3).")
            .arg(path, folder, why));
}

} // namespace

void open::execute(DB_Internal) {
    dbVo& vo = dbVo::instance();
    const QString path = vo.databaseFilePath();
    if (vo.isLoaded())
        throw VarnError(QStringLiteral("The database %1 is already open.").arg(path));
    requireWritableFolder(path);
    CreationLock creation(QFileInfo(path).absolutePath());
    const bool existed = holdsADatabase(path);
    if (existed)
        creation.release();
    vo.setDbConnection(std::make_unique<Connection>(path, Connection::Mode::Create, vo.dbPwd(),
                                                    vo.busyTimeoutMs()));
    Connection& connection = *vo.dbConnection();
    try {
        if (existed) {
            connection.requireIntact();
            SchemaVersion::upgrade(connection, vo.schemaVersion(), vo.schemaUpgrade());
        } else {
            SchemaVersion::create(connection, vo.schemaVersion(),
                                  [] { create::instance().execute(DB_Internal{}); });
        }
        refresh::instance().remember(DB_Internal{}, connection);
        find::instance().execute(DB_Internal{});
    } catch (...) {
        vo.setDbConnection(nullptr);
        throw;
    }
    creation.release();
    vo.markLoaded();
    RowOperation::notify(vo, std::nullopt);
}

} // namespace varn::db::querry
