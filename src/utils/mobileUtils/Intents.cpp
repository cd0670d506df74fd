/*
 * Builds Android intent addresses as text and selects the implementation that current() hands out.
 * An installed object takes precedence over the platform's, which is chosen at compile time.
 */
#include "utils/mobileUtils/Intents.h"

#ifdef Q_OS_ANDROID
#include "utils/mobileUtils/android/AndroidIntents.h"
#else
#include "utils/mobileUtils/DesktopIntents.h"
#endif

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
           QStringLiteral(
               "#Intent;scheme=file;action=android.intent.action.VIEW;"
               "type=application/vnd.android.package-archive;launchFlags=0x10000000;end");
}

Intents& Intents::current() {
#ifdef Q_OS_ANDROID
    static AndroidIntents platform;
#else
    static DesktopIntents platform;
#endif
    // The platform object exists from the first call on, even while another is installed.
    return installed != nullptr ? *installed : platform;
}

void Intents::install(Intents* intents) {
    installed = intents;
}

} // namespace varn::ui
