/*
 * Hands a file to another Android application in steps that can each end the attempt:
 * OutgoingIntent judges the path, the file provider turns it into a content address, and
 * startActivity sends the request. Both public methods go through start and differ in the
 * OutgoingIntent they build.
 */
#include "utils/mobileUtils/android/AndroidIntents.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>
#include <QLoggingCategory>

namespace varn::ui {

namespace {

Q_LOGGING_CATEGORY(androidIntentsLog, "Intents")

QJniObject appContext() {
    // Qt gives the activity here if there is one and otherwise a service or application context,
    // from which Android starts activities only in a new task.
    return QJniObject(QNativeInterface::QAndroidApplication::context());
}

// content://<package>.fileprovider/documents/... for a file in a shared folder; invalid when
// the provider refuses the file (it throws IllegalArgumentException, which is cleared here).
QJniObject contentUriOf(const QJniObject& context, const QString& filePath) {
    // The authority follows the installed package name, so org.example.app would give
    // org.example.app.fileprovider; it must equal the one the provider is declared with, or no
    // address is found.
    const QString authority =
        context.callObjectMethod("getPackageName", "()Ljava/lang/String;").toString() +
        QStringLiteral(".fileprovider");
    const QJniObject file("java/io/File", "(Ljava/lang/String;)V",
                          QJniObject::fromString(filePath).object<jstring>());
    // The temporary string objects live until the whole call ends, which keeps the raw references
    // taken from them valid.
    QJniObject uri = QJniObject::callStaticObjectMethod(
        "androidx/core/content/FileProvider", "getUriForFile",
        "(Landroid/content/Context;Ljava/lang/String;Ljava/io/File;)Landroid/net/Uri;",
        context.object(), QJniObject::fromString(authority).object<jstring>(), file.object());
    QJniEnvironment env;
    // JNI forbids most further calls while a Java exception is pending, so it has to be cleared
    // before the caller goes on.
    if (env.checkAndClearExceptions())
        return QJniObject();
    return uri;
}

} // namespace

void AndroidIntents::viewFile(const QString& nativePath) {
    // The result is dropped: a refusal shows up only in the log.
    start(OutgoingIntent::view(nativePath, sharedFolders()));
}

bool AndroidIntents::installPackage(const QString& nativePath) {
    return start(OutgoingIntent::installPackage(nativePath, sharedFolders()));
}

QStringList AndroidIntents::sharedFolders() {
    return {platform::Paths::documentsDir()};
}

bool AndroidIntents::start(const OutgoingIntent& intent) {
    if (!intent.isValid()) {
        qCInfo(androidIntentsLog) << "not handed over:" << intent.refusal << intent.filePath;
        return false;
    }
    const QJniObject context = appContext();
    const QJniObject uri = contentUriOf(context, intent.filePath);
    if (!uri.isValid()) {
        qCInfo(androidIntentsLog) << "the file provider refused" << intent.filePath;
        return false;
    }
    QJniObject request("android/content/Intent", "(Ljava/lang/String;)V",
                       QJniObject::fromString(intent.action).object<jstring>());
    // Address and type are set in one call because Android's setData and setType each clear what
    // the other has set.
    request.callObjectMethod(
        "setDataAndType", "(Landroid/net/Uri;Ljava/lang/String;)Landroid/content/Intent;",
        uri.object(), QJniObject::fromString(intent.mimeType).object<jstring>());
    // The read grant travels in these flags; without it the receiving application could not open
    // the content address.
    request.callObjectMethod("addFlags", "(I)Landroid/content/Intent;", jint(intent.flags));
    context.callMethod<void>("startActivity", "(Landroid/content/Intent;)V", request.object());
    // ActivityNotFoundException: no application takes this type.
    QJniEnvironment env;
    if (!env.checkAndClearExceptions())
        return true;
    qCInfo(androidIntentsLog) << "no application took" << intent.filePath;
    return false;
}

} // namespace varn::ui
