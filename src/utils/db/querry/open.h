#pragma once

#include "platform/SingleInstance.h"
#include "utils/db/DB_Internal.h"

namespace varn::db::querry {

// Loading: opens the file in create mode, checks an existing file whole and brings its tables to
// the layout version of this build (refusing a newer one), creates the tables of a new file,
// loads every table into its row list and sends "dbpopulated". Nothing is loaded and nothing is
// sent when any step fails; the file is then left as it was.
class open : public SingleInstance<open> {
public:
    void execute(DB_Internal);
};

} // namespace varn::db::querry
