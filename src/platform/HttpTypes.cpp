/*
 * Looks up response headers and turns Retry-After into seconds to wait from now.
 */
#include "platform/HttpTypes.h"

#include <QDateTime>

namespace varn::platform {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    std::optional<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found = value;
    }
    return found;
}

std::optional<qint64> HttpResponse::retryAfterSeconds() const {
    const std::optional<QByteArray> value = header("Retry-After");
    if (!value)
        return std::nullopt;
    const QByteArray text = value->trimmed();
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // "120" gives 120. "-5" is a number too, so it gives nothing and is not tried as a date.
    if (ok)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date already past gives 0: the wait is over.
    return qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(at));
}

} // namespace varn::platform
