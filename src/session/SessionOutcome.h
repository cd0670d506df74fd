#pragma once

#include "downloadManager/FailureKind.h"

#include <QString>
#include <optional>

namespace varn {

// How a download session ended; raised once.
struct SessionOutcome {
    enum class Ending {
        Done,     // the file is in place (historyError says if the history could not be written)
        Saved,    // stopped and stored as a progress record (after a failure when `failure` is set)
        NotSaved, // stopped without storing anything (see `notSaved`)
        Gone,     // the URL does not serve the file (any more)
        Failed,   // a failure whose bytes are not worth keeping; a resumed record stays as it was
                  // (but not after a checksum mismatch: it named the wrong bytes)
    };
    enum class NotSavedBecause {
        NotStarted,   // the chunks were never planned: there is nothing to keep
        NotResumable, // a .rar download may not be saved
        // a file of unknown size from a server without ranges: it could only start over, so its
        // bytes were deleted (`message` says so)
        CannotContinue,
        SaveFailed, // storing the record failed (saveError)
    };

    Ending ending = Ending::Failed;
    std::optional<FailureKind> failure;
    QString message; // what happened, for people (the failure's text, the gone reason)
    NotSavedBecause notSaved = NotSavedBecause::NotStarted;
    QString saveError;
    QString filePath;
    QString historyError;
    bool resumed = false; // the session came from a progress record
    int httpStatus = 0;   // Gone: the probe's last status, 0 when none came
};

} // namespace varn
