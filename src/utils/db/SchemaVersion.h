#pragma once

#include <QString>
#include <functional>

namespace varn::db {

class Connection;

// The statements that take a file whose tables have layout version `from` to version from + 1.
using SchemaUpgrade = std::function<QString(int from)>;

// The layout version of a file's tables, kept in the file's header (PRAGMA user_version; 0 in a
// file that was never given one), so that a build knows whether it may read a file and how to
// bring an older one up to date.
class SchemaVersion {
public:
    // A new file gets its tables and its version in one transaction: no file holds the tables
    // without the version they were made in.
    static void create(Connection& connection, int version,
                       const std::function<void()>& createTables);
    // An older file is brought to `version` by the steps from its own version on, in one
    // transaction, so a failed step leaves it as it was. A file of a newer version is refused,
    // untouched, with an error that names it.
    static void upgrade(Connection& connection, int version, const SchemaUpgrade& upgradeFrom);
};

} // namespace varn::db
