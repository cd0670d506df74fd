#pragma once

#include <QString>

namespace varn {

// The statement texts of the tables, kept as text resources of the application. A resource is
// read as UTF-8; a byte-order mark at its start (editors add one) and the white space around
// the text are not part of the statement. An empty resource is an empty text: a populate
// statement that does nothing.
class StatementText {
public:
    // The resource ":/tables/sql/<name>.sql", e.g. name "CREATE_DOWNLOAD_TABLE_SQL".
    static QString named(const QString& name);
    // Any resource or file; throws varn::VarnError naming it when it cannot be read.
    static QString load(const QString& path);
};

} // namespace varn
