/*
 * Reads the font scale from the application's Android configuration through JNI, afresh on each
 * call, falling back to 1.0.
 */
#include "platform/android/AndroidFontScale.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>

namespace varn::platform::android {

double systemFontScale() {
    const QJniObject context = QNativeInterface::QAndroidApplication::context();
    if (!context.isValid())
        return 1.0;
    const QJniObject configuration =
        context.callObjectMethod("getResources", "()Landroid/content/res/Resources;")
            .callObjectMethod("getConfiguration", "()Landroid/content/res/Configuration;");
    QJniEnvironment env;
    if (env.checkAndClearExceptions() || !configuration.isValid())
        return 1.0;
    const float scale = configuration.getField<jfloat>("fontScale");
    // A scale of 0 or below would leave text without a size, so it becomes 1.0; 1.5 is returned as
    // 1.5.
    return scale > 0 ? double(scale) : 1.0;
}

} // namespace varn::platform::android
