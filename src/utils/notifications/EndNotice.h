#pragma once

#include "session/SessionOutcome.h"

#include <QString>
#include <optional>

namespace varn {

// What one notification says when a download or a queue run ends: a summary, a body and, for a
// finished file, the file that its "Open" and "Show in folder" actions act on.
struct EndNotice {
    QString summary;
    QString body;
    QString filePath; // empty: a failure, no actions

    // For a download that finished or failed; nothing for one stopped on request (saved or
    // not), which the user asked for. A failure names the file, or its URL (as shown: without
    // a password) when no name was learned.
    static std::optional<EndNotice> ofDownload(const SessionOutcome& outcome,
                                               const QString& fileName, const QString& url);
    // For a queue run that went through its entries: finished when none failed.
    static EndNotice ofQueue(const QString& name, int done, int total, int failed,
                             const QString& lastFailure);

    bool operator==(const EndNotice&) const = default;
};

} // namespace varn
