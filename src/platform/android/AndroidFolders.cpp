/*
 * Asks Android through JNI for the path of the public Documents folder and keeps the first answer
 * for the rest of the run.
 */
#include "platform/android/AndroidFolders.h"

#include <QJniEnvironment>
#include <QJniObject>

namespace varn::platform::android {

namespace {

QString askSystem() {
    const QJniObject type = QJniObject::getStaticObjectField(
        "android/os/Environment", "DIRECTORY_DOCUMENTS", "Ljava/lang/String;");
    const QJniObject folder = QJniObject::callStaticObjectMethod(
        "android/os/Environment", "getExternalStoragePublicDirectory",
        "(Ljava/lang/String;)Ljava/io/File;", type.object<jstring>());
    QJniEnvironment env;
    // A pending Java exception has to be cleared before further JNI calls. The empty result is
    // cached by the caller too, so a failure lasts for the run.
    if (env.checkAndClearExceptions() || !folder.isValid())
        return {};
    return folder.callObjectMethod("getAbsolutePath", "()Ljava/lang/String;").toString();
}

} // namespace

QString sharedDocumentsDir() {
    // Fixed for the run; asked once, from whichever thread comes first.
    static const QString folder = askSystem();
    return folder;
}

} // namespace varn::platform::android
