#pragma once

#include "platform/VarnError.h"

#include <QtGlobal>
#include <optional>

namespace varn::db {
class Connection;
class dbVo;
} // namespace varn::db

namespace varn::db::querry {

// What the statement classes share: the connection a statement runs on, the debug line written
// when the statement itself fails, and the notification that follows a successful change.
class RowOperation {
public:
    // The open connection, or a new one: update mode with a key (the file must exist), create
    // mode without. The connection opened at loading stays open for the run (see dbVo).
    static Connection& connection(dbVo& vo);

    // Runs step; when it throws, writes debugLine and lets the error go on to the caller.
    template <class Step> static decltype(auto) logged(const char* debugLine, Step&& step) {
        try {
            return step();
        } catch (const VarnError&) {
            qDebug("%s", debugLine);
            throw;
        }
    }

    // Dispatches "dbupdatedone" (with tableIndex) or "dbpopulated" (without).
    static void notify(const dbVo& vo, std::optional<int> tableIndex);
};

} // namespace varn::db::querry
