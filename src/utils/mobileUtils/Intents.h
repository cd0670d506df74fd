#pragma once

#include <QString>

namespace varn::ui {

// The runtime service that hands requests to the operating system, so that other applications
// act on our files. The screens call it through current(); the desktop build opens files with
// the desktop's default application, tests install a recorder, and the Android build uses
// AndroidIntents, which starts the system's activity.
class Intents {
public:
    virtual ~Intents() = default;

    // Asks the system to show the file at nativePath with any application that accepts it, in a
    // new task. What happens when none accepts it is the system's business; the call returns at
    // once either way.
    virtual void viewFile(const QString& nativePath) = 0;

    // Hands the Android package at nativePath to the system's package installer, in a new task.
    // The call returns at once; the installer asks the user. False when nothing took the package
    // (no installer, a refused file): then nothing will be installed.
    virtual bool installPackage(const QString& nativePath) = 0;

    // The Android intent address that asks to view nativePath: a file-scheme VIEW intent for any
    // type, in a new task. Android 7 and later refuse file addresses handed to other
    // applications, so an Android viewFile hands the content address of the application's file
    // provider instead; this address is what older systems take.
    static QString viewFileUri(const QString& nativePath);
    // The same for handing the package at nativePath to the package installer.
    static QString installPackageUri(const QString& nativePath);

    // The implementation in use: the one installed last, else the platform's (Android's on
    // Android, the desktop's elsewhere).
    static Intents& current();
    // Makes intents the implementation in use (not owned; nullptr restores the platform's). The
    // caller keeps it alive while it is installed.
    static void install(Intents* intents);
};

} // namespace varn::ui
