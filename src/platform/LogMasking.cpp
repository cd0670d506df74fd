/*
 * Hides credentials in text bound for the log. maskUrlCredentials() finds each "://", widens it to
 * a whole URL and passes that to maskOne(), which replaces the user part located by userInfoEnd();
 * everything else is copied through unchanged.
 */
#include "platform/LogMasking.h"

#include <QUrl>

namespace varn::platform {
namespace {

const QString kSchemeEnd = QStringLiteral("://");

bool isSchemeChar(QChar c) {
    return c.isLetterOrNumber() || c == QChar('+') || c == QChar('-') || c == QChar('.');
}

// Where the user part of `url` ends (its "@"), or -1 when it has none. `authority` is the index
// right after "://".
qsizetype userInfoEnd(const QString& url, qsizetype authority) {
    if (!QUrl(url, QUrl::StrictMode).isValid())
        return url.lastIndexOf(QChar('@'));
    // The authority ends at the first "/", "?" or "#", so an "@" in the path or query is not taken
    // for the end of the user part.
    qsizetype end = url.size();
    for (QChar delimiter : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = url.indexOf(delimiter, authority);
        if (at >= 0 && at < end)
            end = at;
    }
    return end > authority ? url.lastIndexOf(QChar('@'), end - 1) : -1;
}

QString maskOne(const QString& url) {
    const qsizetype authority = url.indexOf(kSchemeEnd) + kSchemeEnd.size();
    const qsizetype at = userInfoEnd(url, authority);
    if (at < authority)
        return url;
    const QString userInfo = url.mid(authority, at - authority);
    const QString masked =
        userInfo.contains(QChar(':')) ? QStringLiteral("***:***") : QStringLiteral("***");
    return url.left(authority) + masked + url.mid(at);
}

} // namespace

QString maskUrlCredentials(const QString& text) {
    QString out;
    qsizetype done = 0;
    for (qsizetype sep = text.indexOf(kSchemeEnd); sep >= 0; sep = text.indexOf(kSchemeEnd, done)) {
        qsizetype start = sep;
        // Stopping at `done` keeps the walk back from copying text already written for the
        // previous URL.
        while (start > done && isSchemeChar(text.at(start - 1)))
            --start;
        qsizetype end = sep + kSchemeEnd.size();
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        out += text.mid(done, start - done) + maskOne(text.mid(start, end - start));
        done = end;
    }
    return out + text.mid(done);
}

QByteArray maskHeaderValue(const QByteArray& name, const QByteArray& value) {
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"}) {
        // HTTP header names ignore case, so "cookie" matches too.
        if (name.compare(secret, Qt::CaseInsensitive) == 0)
            return QByteArrayLiteral("***");
    }
    return value;
}

} // namespace varn::platform
