#include "utils/mobileUtils/intents/OutgoingIntent.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace varn::ui {

namespace {

// The provider compares canonical paths, so a link to a shared folder is that folder.
QString resolved(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

OutgoingIntent make(const QString& filePath, const QString& mimeType,
                    const QStringList& sharedFolders) {
    OutgoingIntent intent;
    intent.action = QString::fromLatin1(OutgoingIntent::ACTION_VIEW);
    intent.mimeType = mimeType;
    intent.flags =
        OutgoingIntent::FLAG_ACTIVITY_NEW_TASK | OutgoingIntent::FLAG_GRANT_READ_URI_PERMISSION;
    intent.filePath = resolved(filePath);
    if (filePath.isEmpty())
        intent.refusal = QStringLiteral("no file named");
    else if (!OutgoingIntent::isInside(filePath, sharedFolders))
        intent.refusal = QStringLiteral("the file is outside the shared folders");
    return intent;
}

} // namespace

OutgoingIntent OutgoingIntent::view(const QString& filePath, const QStringList& sharedFolders) {
    return make(filePath, mimeTypeOf(QFileInfo(filePath).fileName()), sharedFolders);
}

OutgoingIntent OutgoingIntent::installPackage(const QString& filePath,
                                              const QStringList& sharedFolders) {
    // ACTION_VIEW with the package type reaches the installer on every supported version;
    // ACTION_INSTALL_PACKAGE is deprecated since Android 10.
    return make(filePath, QString::fromLatin1(PACKAGE_MIME_TYPE), sharedFolders);
}

QString OutgoingIntent::mimeTypeOf(const QString& fileName) {
    if (QFileInfo(fileName).suffix().compare(QLatin1String("apk"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(PACKAGE_MIME_TYPE);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // The database answers its default type when no extension matches; a viewer of any type
    // is the better offer then.
    return type.isValid() && !type.isDefault() ? type.name() : QString::fromLatin1(ANY_MIME_TYPE);
}

bool OutgoingIntent::isInside(const QString& filePath, const QStringList& folders) {
    const QString file = resolved(filePath);
    for (const QString& folder : folders) {
        const QString root = resolved(folder);
        if (!folder.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace varn::ui
