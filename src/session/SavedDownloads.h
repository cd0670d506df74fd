#pragma once

#include "utils/db/vo/Record.h"

#include <QList>
#include <QString>

namespace varn {

// The saved downloads as a whole: what a start does before anything else, and which saved
// download to offer.
class SavedDownloads {
public:
    // Run once the database is open: turns the crash manifests of this home's processes that are
    // gone into progress records (replacing the record a manifest came from, or adding one with
    // its queueId), then deletes the part files their notes and manifests name and the chunk
    // files that no record names and no live process owns. A manifest is trusted only when its
    // process's note or the record it came from names its part file; one that cannot be trusted
    // is reported (platform::Notices) and kept aside with everything of its folder. Older
    // builds' manifests are taken only when a record of this database names their part file.
    // Returns how many downloads were recovered. Throws VarnError when the database refuses a
    // recovered record (the manifest then stays for the next start).
    static int recoverAndSweep();
    // What every front end does at start: opens the database and runs recoverAndSweep. Returns
    // an error text naming the file, empty when it is open; on failure nothing is touched.
    static QString openStore();
    // The progress records, newest first, whose bytes no live process is working on.
    static QList<db::Record> available();
    // Whether the history has a row of `fileName` downloaded from `url` (compared
    // percent-decoded): a finish cut short by a kill may have written it already.
    static bool historyLists(const QString& fileName, const QString& url);
};

} // namespace varn
