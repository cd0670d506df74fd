#pragma once

#include <QString>

namespace varn::platform {

// Tells the first run of an installation from every later one by a marker file. Claiming creates
// the file exclusively (O_EXCL), so of any number of starts, even at the same moment, exactly one
// ever claims it; the file outlives the process. A marker that cannot be created counts as
// claimed by someone else: what is done only on the first run is then not done at all, rather
// than done twice.
struct FirstRunMarker {
    static bool claim(const QString& markerFile);
};

} // namespace varn::platform
