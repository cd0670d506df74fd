#pragma once

#include <QString>

namespace varn::platform {

// The folders the runtime gives the application. Each can be overridden by an environment
// variable so that tests and scripts run in folders of their own:
//   VARN_DOCUMENTS_DIR  downloaded files
//   VARN_HOME_DIR       the user's home folder (the database lives here)
//   VARN_INSTALL_DIR    the read-only installation folder (update descriptor)
//   VARN_CHUNK_DIR      private folder for chunk files; survives restarts
//   VARN_CONFIG_DIR     configuration file and generated secrets
// Every accessor returns an absolute path and creates the folder when it is missing (except the
// installation folder, which is never written). On Android the documents folder is the shared
// Documents folder of the device and the installation folder is the package's resources
// (":/varn/install"), since the package is not unpacked into a folder.
struct Paths {
    static QString documentsDir();
    static QString homeDir();
    static QString installDir();
    // The installation folder of a program in executableDir: PREFIX/share/varn for an installed
    // PREFIX/bin/varn (where that folder exists), else the executable's own folder, as in a build
    // tree. A folder under bin/ would be outside what a distribution allows there.
    static QString installDirBeside(const QString& executableDir);
    static QString chunkDir();
    static QString configDir();
};

} // namespace varn::platform
