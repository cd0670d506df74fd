#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"

#include <optional>

namespace varn::db {
class Connection;
}

namespace varn::db::querry {

// Reading the tables again once another process has changed the file. The engine's
// data_version of a connection changes exactly when another connection has committed to the
// file, never for this connection's own writes, so a refresh that finds the version it saw last
// reads nothing else: cheap enough for every second and for every action on a row.
class refresh : public SingleInstance<refresh> {
public:
    // With a version other than the last one seen on this connection (or none seen): reads every
    // table, brings each row list to the file's rows (a row whose stored values are unchanged
    // keeps its record, so holders and selections of it stay valid; see
    // TableListModel::assignRows), sends "dbupdatedone" for each table whose list changed and
    // returns true. Reads nothing and returns false otherwise, and while the file is not loaded.
    // A failed read throws and changes no list.
    bool execute(DB_Internal);
    // The version of the connection that the lists are about to be loaded from.
    void remember(DB_Internal, Connection& connection);
    // The connection was replaced: its version says nothing of the new one's.
    void forget() { m_version.reset(); }
    // How many times the tables have been read again since the layer started.
    int reads() const { return m_reads; }

private:
    std::optional<qint64> m_version;
    int m_reads = 0;
};

} // namespace varn::db::querry
