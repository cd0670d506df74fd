/*
 * Turns the end of a download or a queue run into the texts of a notification; only a finished
 * download carries a file path, so only that one gets actions.
 */
#include "utils/notifications/EndNotice.h"

#include "downloadManager/UrlDisplay.h"

#include <QFileInfo>

namespace varn {

std::optional<EndNotice> EndNotice::ofDownload(const SessionOutcome& o, const QString& fileName,
                                               const QString& url) {
    using Ending = SessionOutcome::Ending;
    if (o.ending == Ending::Done)
        return EndNotice{QStringLiteral("Download finished"), QFileInfo(o.filePath).fileName(),
                         o.filePath};
    // A saved ending with a failure passes this test, and that is the case in which the body gets
    // the sentence about resuming.
    if (!o.failure && o.ending != Ending::Gone && o.ending != Ending::Failed)
        return std::nullopt; // saved or stopped on request
    const QString name = !fileName.isEmpty() ? fileName
                         : url.isEmpty()     ? QStringLiteral("The download")
                                             : displayUrl(url);
    const QString why = o.message.isEmpty() && o.httpStatus > 0
                            ? QStringLiteral("the server answered HTTP %1").arg(o.httpStatus)
                            : o.message;
    const QString kept =
        o.ending == Ending::Saved ? QStringLiteral(" It was saved to resume later.") : QString();
    // One arg() call fills the three places in a single pass, so a percent sequence in a URL, such
    // as %20, is not taken for a placeholder. For a.iso with status 404 and no message the body is
    // "a.iso: the server answered HTTP 404."
    return EndNotice{QStringLiteral("Download failed"),
                     why.isEmpty() ? name + kept : QStringLiteral("%1: %2.%3").arg(name, why, kept),
                     {}};
}

EndNotice EndNotice::ofQueue(const QString& name, int done, int total, int failed,
                             const QString& lastFailure) {
    const QString summary = failed == 0 ? QStringLiteral("Queue \u201c%1\u201d finished")
                                        : QStringLiteral("Queue \u201c%1\u201d failed");
    QString body = QStringLiteral("%1 of %2 downloaded").arg(done).arg(total);
    if (failed > 0)
        body += QStringLiteral("; %1 failed: %2").arg(failed).arg(lastFailure);
    return EndNotice{summary.arg(name), body + QLatin1Char('.'), {}};
}

} // namespace varn
