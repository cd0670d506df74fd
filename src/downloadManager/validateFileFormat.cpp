/*
 * Judges by the URL text alone whether a download can be resumed.
 */
#include "downloadManager/validateFileFormat.h"

#include "downloadManager/PercentDecoding.h"

namespace varn {

QString validateFileFormat::extensionOf(const QString& url) {
    const QString segment = percentDecode(url.mid(url.lastIndexOf(QChar('/')) + 1));
    // Without a dot, lastIndexOf gives -1 and the whole segment is returned: "a/b" yields "b".
    return percentDecode(segment.mid(segment.lastIndexOf(QChar('.')) + 1));
}

bool validateFileFormat::isValidResumableFileFormat(const QString& url) {
    const QString ext = extensionOf(url);
    return ext != QStringLiteral("rar") && ext != QStringLiteral("RAR");
}

} // namespace varn
