/*
 * Turns the bytes of the remote document into a version, an address and an optional digest,
 * without judging whether those texts are usable.
 */
#include "utils/mobileUtils/update/UpdateDocument.h"

#include "platform/VarnError.h"
#include "utils/mobileUtils/update/UpdateXml.h"

#include <QRegularExpression>

namespace varn::update {

UpdateDocument UpdateDocument::parse(const QByteArray& bytes) {
    // Tested before parsing: 65536 bytes still pass, 65537 are refused.
    if (bytes.size() > MAX_BYTES)
        throw VarnError(
            QStringLiteral("the update document is larger than %1 KiB").arg(MAX_BYTES / 1024));
    const UpdateXml xml = UpdateXml::parse(bytes, QStringLiteral("the update document"));
    UpdateDocument document;
    document.versionNumber = xml.fields.value(VERSION_NUMBER);
    document.url = xml.fields.value(URL);
    // An empty element is kept apart from a missing one: it gives an empty text, which
    // isValidSha256() rejects.
    if (xml.fields.contains(SHA256))
        document.sha256 = xml.fields.value(SHA256);
    return document;
}

bool UpdateDocument::isValidSha256(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

} // namespace varn::update
