#pragma once

#include <QString>

namespace varn::platform::android {

// The shared Documents folder of the device's primary storage (/storage/emulated/0/Documents),
// where the user's file managers see the downloads; Qt's documents location on Android is the
// application's private one, which other apps and the user do not see. Android only; empty
// when the system does not name one.
QString sharedDocumentsDir();

// The application's read-only installed files: they ship inside the package as resources
// under this prefix (the update descriptors as update/...).
inline constexpr const char* INSTALL_DIR = ":/varn/install";

} // namespace varn::platform::android
