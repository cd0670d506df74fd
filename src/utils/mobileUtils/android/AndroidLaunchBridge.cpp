// The native side of org.varn.app.VarnActivity (Android only, linked into the app's own library
// so that the system finds JNI_OnLoad when the activity loads it). Each incoming intent arrives
// as its raw fields; LaunchIntent decides which URL it carries, and the launch arguments wait in
// LaunchInbox until start-up takes them, as it takes a desktop `varn URL`.

#include "utils/mobileUtils/intents/LaunchInbox.h"
#include "utils/mobileUtils/intents/LaunchIntent.h"

#include <QString>
#include <jni.h>

namespace {

constexpr const char* ACTIVITY_CLASS = "org/varn/app/VarnActivity";

QString toQString(JNIEnv* env, jstring text) {
    if (text == nullptr)
        return {};
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr)
        return {}; // OutOfMemoryError is pending; Java sees it when this call returns
    const QString result(reinterpret_cast<const QChar*>(chars), env->GetStringLength(text));
    env->ReleaseStringChars(text, chars);
    return result;
}

// static native void launchRequested(String action, String mimeType, String data, String text)
void JNICALL launchRequested(JNIEnv* env, jclass, jstring action, jstring mimeType, jstring data,
                             jstring text) {
    try { // nothing may unwind into the Java frames
        const varn::ui::LaunchIntent intent{toQString(env, action), toQString(env, mimeType),
                                            toQString(env, data), toQString(env, text)};
        varn::ui::LaunchInbox::instance().post(intent.arguments());
    } catch (...) {
        // Out of memory: the intent is lost; the app goes on as if started without one.
    }
}

void registerBridge(JNIEnv* env) {
    jclass activity = env->FindClass(ACTIVITY_CLASS);
    if (activity == nullptr)
        return;
    static const JNINativeMethod methods[] = {
        {"launchRequested",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         reinterpret_cast<void*>(launchRequested)},
    };
    if (env->RegisterNatives(activity, methods, 1) != JNI_OK)
        return;
    // The activity kept the intents that came before the library was loaded; hand them over.
    const jmethodID ready = env->GetStaticMethodID(activity, "nativeReady", "()V");
    if (ready != nullptr)
        env->CallStaticVoidMethod(activity, ready);
}

} // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
        return JNI_ERR;
    // Without the bridge the app still runs; launch requests are then ignored.
    registerBridge(env);
    if (env->ExceptionCheck())
        env->ExceptionClear();
    return JNI_VERSION_1_6;
}
