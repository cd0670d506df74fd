/*
 * Removes credentials, queries and fragments from addresses by plain text search, without parsing
 * them as URLs. scrubDetails passes the file address to stripUrl and other strings to scrubText,
 * which finds addresses and hands each to stripUrl. Arguments stay unchanged.
 */
#include "utils/analytics/ReportScrubbing.h"

#include "vo/ErrorDetails.h"

#include <QRegularExpression>
#include <QStringList>

namespace varn::analytics {
namespace {

// Takes the nearest delimiter, or the text's end when there is none.
qsizetype authorityEnd(const QString& url, qsizetype from) {
    qsizetype end = url.size();
    for (QChar delimiter : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = url.indexOf(delimiter, from);
        if (at >= 0 && at < end)
            end = at;
    }
    return end;
}

} // namespace

QString stripUrl(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return url;
    const qsizetype hostStart = scheme + 3;
    const qsizetype hostEnd = authorityEnd(url, hostStart);
    // Searching back from the authority's end ignores an @ in the path and takes in one inside the
    // password.
    const qsizetype at = url.lastIndexOf(QChar('@'), hostEnd - 1);
    QString stripped = at >= hostStart ? url.left(hostStart) + url.mid(at + 1) : url;
    const qsizetype pathStart = at >= hostStart ? hostEnd - (at + 1 - hostStart) : hostEnd;
    for (QChar cut : {QChar('?'), QChar('#')}) {
        const qsizetype position = stripped.indexOf(cut, pathStart);
        if (position >= 0)
            stripped.truncate(position);
    }
    return stripped;
}

QString scrubText(const QString& text, const QStringList& knownUrls) {
    QString scrubbed = text;
    for (const QString& url : knownUrls) {
        if (!url.isEmpty())
            scrubbed.replace(url, stripUrl(url));
    }
    static const QRegularExpression address(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
    // Match offsets refer to scrubbed, so the pieces are collected separately; with no match, done
    // stays 0 and the whole text is returned.
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : address.globalMatch(scrubbed)) {
        result += scrubbed.mid(done, match.capturedStart() - done) + stripUrl(match.captured());
        done = match.capturedEnd();
    }
    return result + scrubbed.mid(done);
}

QJsonObject scrubDetails(const QJsonObject& details) {
    // Read before the loop because other strings may quote this address, whatever the key order.
    const QString fileUrl = details.value(vo::ErrorDetails::FILE_URL).toString();
    QJsonObject scrubbed;
    for (auto it = details.begin(); it != details.end(); ++it) {
        if (it.key() == vo::ErrorDetails::FILE_URL)
            scrubbed.insert(it.key(), stripUrl(fileUrl));
        else if (it.value().isString())
            scrubbed.insert(it.key(), scrubText(it.value().toString(), {fileUrl}));
        else
            scrubbed.insert(it.key(), it.value());
    }
    return scrubbed;
}

} // namespace varn::analytics
