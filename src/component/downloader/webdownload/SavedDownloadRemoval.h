#pragma once

#include "utils/db/vo/Record.h"

#include <QString>

namespace varn {

// Discards a saved download at the user's request: its progress record and the files holding its
// bytes that are ours (a part file of our exact name, or an older build's chunk file in the chunk
// folder; SavedRecordFiles). A file the record names that is not ours is never touched. Nothing
// is removed while another process works on the download (it holds the part file's lock).
struct SavedDownloadRemoval {
    struct Result {
        bool discarded = false; // the record is gone
        QString problem;        // what went wrong, for people; empty when nothing did
    };
    // A part file that cannot be deleted once the record went is a problem of a discarded
    // download.
    static Result discard(const db::Record& progressRecord);
};

} // namespace varn
