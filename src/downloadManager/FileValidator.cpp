/*
 * Reduces a response to its version marks and compares two such sets, explaining a proven change
 * in words.
 */
#include "downloadManager/FileValidator.h"

namespace varn {

FileValidator FileValidator::of(const platform::HttpResponse& response) {
    FileValidator v;
    if (const auto etag = response.header("ETag")) {
        v.etag = etag->trimmed();
        // W/"a1" is kept as "a1", so weak and strong forms of one tag compare equal.
        if (v.etag.startsWith("W/"))
            v.etag = v.etag.mid(2);
    }
    if (const auto modified = response.header("Last-Modified"))
        v.lastModified = modified->trimmed();
    return v;
}

std::optional<QString> FileValidator::changeIn(const FileValidator& answer) const {
    // When both sides have a tag it decides alone: equal tags mean no change even if the dates
    // differ.
    if (!etag.isEmpty() && !answer.etag.isEmpty()) {
        if (etag == answer.etag)
            return std::nullopt;
        return QStringLiteral("the file has changed on the server: its ETag is now %1, not %2")
            .arg(QString::fromLatin1(answer.etag), QString::fromLatin1(etag));
    }
    // Dates are compared as text, not parsed.
    if (!lastModified.isEmpty() && !answer.lastModified.isEmpty() &&
        lastModified != answer.lastModified)
        return QStringLiteral("the file has changed on the server: it was modified %1, not %2")
            .arg(QString::fromLatin1(answer.lastModified), QString::fromLatin1(lastModified));
    return std::nullopt;
}

} // namespace varn
