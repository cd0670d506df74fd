#pragma once

namespace varn::db {

class dataBaseManager;
namespace querry {
class open;
}

// The layer's own access scope: the statement classes' execute operations take a DB_Internal,
// which only the facade and the loading statement can make, so nothing outside the layer can run
// a statement around the facade (and around its list updates and notifications).
class DB_Internal {
    DB_Internal() = default;
    friend class dataBaseManager;
    friend class querry::open;
};

} // namespace varn::db
