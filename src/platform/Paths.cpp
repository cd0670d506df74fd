/*
 * Works out the folders the program uses. A non-empty environment variable wins in each accessor;
 * otherwise the platform's answer is used, and some accessors fall back to a fixed place under the
 * home folder when that is empty. The result passes through ensured(), which creates the folder,
 * except for the installation folder, whose path is only computed.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_ANDROID
#include "platform/android/AndroidFolders.h"
#endif

namespace varn::platform {
namespace {

QString ensured(const QString& path) {
    // A relative path is resolved against the working directory here, so the result keeps its
    // meaning if that directory changes later.
    const QString abs = QDir(path).absolutePath();
    QDir().mkpath(abs);
    return abs;
}

QString fromEnv(const char* name) {
    return qEnvironmentVariable(name);
}

// Only names the folder; chunkDir() creates it together with its own, since mkpath() makes missing
// parents too.
QString appDataDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (dir.isEmpty() ? QDir::homePath() + "/.local/share" : dir) + "/varn";
}

} // namespace

QString Paths::documentsDir() {
    const QString env = fromEnv("VARN_DOCUMENTS_DIR");
    if (!env.isEmpty())
        return ensured(env);
#ifdef Q_OS_ANDROID
    const QString shared = android::sharedDocumentsDir();
    if (!shared.isEmpty())
        return ensured(shared);
#endif
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensured(docs.isEmpty() ? QDir::homePath() + "/Documents" : docs);
}

QString Paths::homeDir() {
    const QString env = fromEnv("VARN_HOME_DIR");
    return ensured(env.isEmpty() ? QDir::homePath() : env);
}

QString Paths::installDir() {
    const QString env = fromEnv("VARN_INSTALL_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
#ifdef Q_OS_ANDROID
    return QString::fromLatin1(android::INSTALL_DIR);
#else
    // applicationDirPath() needs an application object; before one exists the working directory
    // stands in for it.
    return installDirBeside(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QDir::currentPath());
#endif
}

QString Paths::installDirBeside(const QString& executableDir) {
    const QDir bin(executableDir);
    if (bin.dirName() == QLatin1String("bin")) {
        // cleanPath() folds the ".." away: /usr/bin gives /usr/share/varn, not
        // /usr/bin/../share/varn.
        const QString shared = QDir::cleanPath(bin.absoluteFilePath("../share/varn"));
        if (QFileInfo(shared).isDir())
            return shared;
    }
    return bin.absolutePath();
}

QString Paths::chunkDir() {
    const QString env = fromEnv("VARN_CHUNK_DIR");
    return ensured(env.isEmpty() ? appDataDir() + "/chunks" : env);
}

QString Paths::configDir() {
    const QString env = fromEnv("VARN_CONFIG_DIR");
    if (!env.isEmpty())
        return ensured(env);
    const QString cfg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return ensured((cfg.isEmpty() ? QDir::homePath() + "/.config" : cfg) + "/varn");
}

} // namespace varn::platform
