#include "platform/UrlEncoding.h"

#include <QUrl>

namespace varn::platform {
namespace {

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool hexRunAt(const QString& text, qsizetype at, qsizetype digits) {
    if (at + digits > text.size())
        return false;
    for (qsizetype i = at; i < at + digits; ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

// The length of the escape that starts at `at` ("%XX" or "%uXXXX"), 0 when none does.
qsizetype escapeLength(const QString& text, qsizetype at) {
    if (hexRunAt(text, at + 1, 2))
        return 3;
    if (at + 1 < text.size() && text.at(at + 1) == QChar('u') && hexRunAt(text, at + 2, 4))
        return 6;
    return 0;
}

// A surrogate without its pair (an Android intent's text may hold one) has no UTF-8, and the
// library's encoder writes "?" for it: a delimiter. It becomes the replacement character.
QString withPairedSurrogates(QString run) {
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (run.at(i).isHighSurrogate() && i + 1 < run.size() && run.at(i + 1).isLowSurrogate())
            ++i;
        else if (run.at(i).isSurrogate())
            run[i] = QChar::ReplacementCharacter;
    }
    return run;
}

// What may stand raw: the unreserved characters, which toPercentEncoding() never escapes, and
// the delimiters. Everything else is escaped, a "%" included, a non-ASCII character as its UTF-8.
QByteArray escapedRun(const QString& run) {
    return QUrl::toPercentEncoding(withPairedSurrogates(run),
                                   QByteArrayLiteral("!$&'()*+,;=:/?#[]@"));
}

} // namespace

// The escapes as typed; the runs between them through the library's escaping, which has no way
// to keep an escape.
QByteArray encodeForTransport(const QString& url) {
    QByteArray out;
    out.reserve(url.size() + 16);
    qsizetype run = 0;
    for (qsizetype i = 0; i < url.size(); ++i) {
        const qsizetype n = url.at(i) == QChar('%') ? escapeLength(url, i) : 0;
        if (n == 0)
            continue;
        out += escapedRun(url.mid(run, i - run));
        out += url.mid(i, n).toLatin1();
        i += n - 1;
        run = i + 1;
    }
    out += escapedRun(url.mid(run));
    return out;
}

QString normalizedUrl(const QString& url) {
    return QString::fromLatin1(encodeForTransport(url.trimmed()));
}

} // namespace varn::platform
