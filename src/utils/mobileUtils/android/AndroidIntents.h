#pragma once

#include "utils/mobileUtils/Intents.h"
#include "utils/mobileUtils/intents/OutgoingIntent.h"

#include <QStringList>

namespace varn::ui {

// Intents on Android (built there only): the file goes to the other application as a content
// address of our file provider (androidx FileProvider, authority "<package>.fileprovider"),
// with a read grant, never as a file: address, which ends the app on Android 7 and later.
// A file outside the provider's folders, an address the provider refuses, or no application
// taking the intent leave a log line and nothing else.
class AndroidIntents : public Intents {
public:
    void viewFile(const QString& nativePath) override;
    bool installPackage(const QString& nativePath) override;

    // The folders the provider shares (android/res/xml/file_paths.xml): the documents folder,
    // which also holds the downloaded package.
    static QStringList sharedFolders();

private:
    // Whether an activity took the intent.
    static bool start(const OutgoingIntent& intent);
};

} // namespace varn::ui
