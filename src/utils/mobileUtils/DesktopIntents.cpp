#include "utils/mobileUtils/DesktopIntents.h"

#include <QDesktopServices>
#include <QDir>
#include <QLoggingCategory>
#include <QUrl>

namespace varn::ui {

Q_LOGGING_CATEGORY(intentsLog, "Intents")

void DesktopIntents::viewFile(const QString& nativePath) {
    // A file with no application to take it is not an error of ours; leave a trace only.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(nativePath))))
        qCInfo(intentsLog) << "no application opened" << nativePath;
}

bool DesktopIntents::installPackage(const QString& nativePath) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(nativePath))))
        return true;
    qCInfo(intentsLog) << "no application opened" << nativePath;
    return false;
}

} // namespace varn::ui
