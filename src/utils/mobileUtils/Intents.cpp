#include "utils/mobileUtils/Intents.h"

#include "utils/mobileUtils/DesktopIntents.h"

namespace varn::ui {

namespace {

Intents* installed = nullptr;

} // namespace

QString Intents::viewFileUri(const QString& nativePath) {
    return QStringLiteral("intent://") + nativePath +
           QStringLiteral("#Intent;scheme=file;action=android.intent.action.VIEW;type=*/*;"
                          "launchFlags=0x10000000;end");
}

QString Intents::installPackageUri(const QString& nativePath) {
    return QStringLiteral("intent://") + nativePath +
           QStringLiteral("#Intent;scheme=file;action=android.intent.action.VIEW;"
                          "type=application/vnd.android.package-archive;launchFlags=0x10000000;"
                          "end");
}

Intents& Intents::current() {
    static DesktopIntents desktop;
    return installed != nullptr ? *installed : desktop;
}

void Intents::install(Intents* intents) {
    installed = intents;
}

} // namespace varn::ui
