/*
 * Tries the file name first, then the host, and uses the raw text when QUrl finds no host.
 */
#include "component/downloader/webdownload/EntryName.h"

#include "downloadManager/FileNameRules.h"
#include "platform/PrintableText.h"

#include <QUrl>

namespace varn {

QString entryName(const QString& url) {
    QString name = FileNameRules::fromFinalUrl(url);
    if (name.isEmpty())
        name = QUrl(url).host();
    return platform::printable(name.isEmpty() ? url : name);
}

} // namespace varn
