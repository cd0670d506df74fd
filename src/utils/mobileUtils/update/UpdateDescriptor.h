#pragma once

#include <QString>

namespace varn::update {

// The update descriptor shipped with the app (update/update-native.xml in the installation
// folder):
//
//     <configuration>
//         <url>https://.../update.xml</url>   the remote update document; may be empty
//         <delay>1</delay>                    kept for the format, not read
//     </configuration>
struct UpdateDescriptor {
    static inline const QString ROOT = QStringLiteral("configuration");
    static inline const QString URL = QStringLiteral("url");
    static inline const QString DELAY = QStringLiteral("delay");

    QString path; // absolute
    QString url;

    // A relative path is taken inside the installation folder (platform::Paths::installDir()).
    static QString resolve(const QString& relativeOrAbsolute);
    // Reads and parses the file at `path` (resolved as above). Throws VarnError naming the file
    // when it is missing, unreadable, not well-formed or has another root element.
    static UpdateDescriptor read(const QString& path);
};

} // namespace varn::update
