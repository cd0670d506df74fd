#pragma once

#include <QString>
#include <QStringList>

namespace varn::ui {

// The intent that hands one of our files to another application (a viewer, the package
// installer), as Android's Intent is built from it. Since Android 7 a file: address handed to
// another application ends ours (FileUriExposedException), so the file always travels as a
// content address of the application's file provider, with a read grant for the receiver. The
// provider serves only the folders it shares (android/res/xml/file_paths.xml): a file outside
// them gets no address, and the intent is refused before the system would throw.
struct OutgoingIntent {
    static constexpr const char* ACTION_VIEW = "android.intent.action.VIEW";
    static constexpr const char* PACKAGE_MIME_TYPE = "application/vnd.android.package-archive";
    static constexpr const char* ANY_MIME_TYPE = "*/*";
    static constexpr int FLAG_GRANT_READ_URI_PERMISSION = 0x00000001;
    static constexpr int FLAG_ACTIVITY_NEW_TASK = 0x10000000;

    QString action;
    QString mimeType;
    int flags = 0;
    QString filePath; // absolute; the provider turns it into the content address
    bool needsContentUri = true;
    QString refusal; // why no intent can be started; empty when it can

    bool isValid() const { return refusal.isEmpty(); }

    // View filePath with any application that takes its type, in a new task.
    static OutgoingIntent view(const QString& filePath, const QStringList& sharedFolders);
    // Hand the package at filePath to the system's package installer, in a new task.
    static OutgoingIntent installPackage(const QString& filePath, const QStringList& sharedFolders);

    // The MIME type a viewer is asked for, by the file name's extension: an Android package is
    // the installer's type, an unknown extension any type.
    static QString mimeTypeOf(const QString& fileName);
    // Whether filePath lies inside one of the folders (links resolved where the files exist).
    static bool isInside(const QString& filePath, const QStringList& folders);
};

} // namespace varn::ui
