#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varn::update {

// The remote update document: a root element of any name whose children say what the newest
// release is.
//
//     <update>
//         <versionNumber>1.2.0</versionNumber>   the newest release
//         <url>https://.../VARN.apk</url>        its Android package
//         <sha256>64 hex digits</sha256>         optional: the package's SHA-256
//     </update>
struct UpdateDocument {
    static inline const QString VERSION_NUMBER = QStringLiteral("versionNumber");
    static inline const QString URL = QStringLiteral("url");
    static inline const QString SHA256 = QStringLiteral("sha256");
    // The largest document read; a larger one is refused as too large, not read in part.
    static constexpr qint64 MAX_BYTES = 64 * 1024;

    QString versionNumber; // empty when the element is missing
    QString url;
    // Present when the document carries the element, whatever its text (see isValidSha256).
    std::optional<QString> sha256;

    // Throws VarnError when the bytes are more than MAX_BYTES or not well-formed XML.
    static UpdateDocument parse(const QByteArray& bytes);
    // 64 hexadecimal digits, either case.
    static bool isValidSha256(const QString& text);
};

} // namespace varn::update
