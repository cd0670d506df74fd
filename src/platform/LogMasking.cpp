#include "platform/LogMasking.h"

namespace varn::platform {

QString maskUrlCredentials(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return url;
    const qsizetype authorityStart = scheme + 3;
    qsizetype authorityEnd = url.size();
    for (QChar delimiter : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = url.indexOf(delimiter, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const qsizetype at = url.lastIndexOf(QChar('@'), authorityEnd - 1);
    if (at < authorityStart)
        return url;
    const QString userInfo = url.mid(authorityStart, at - authorityStart);
    const QString masked =
        userInfo.contains(QChar(':')) ? QStringLiteral("***:***") : QStringLiteral("***");
    return url.left(authorityStart) + masked + url.mid(at);
}

QByteArray maskHeaderValue(const QByteArray& name, const QByteArray& value) {
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"}) {
        if (name.compare(secret, Qt::CaseInsensitive) == 0)
            return QByteArrayLiteral("***");
    }
    return value;
}

} // namespace varn::platform
