#include "downloadManager/UrlDisplay.h"

#include "downloadManager/PercentDecoding.h"
#include "platform/LogMasking.h"
#include "platform/PrintableText.h"

#include <QList>

namespace varn {
namespace {

// The byte that the escape at `at` spells, or -1 when no "%XX" starts there.
int escapedByte(const QString& text, qsizetype at) {
    if (at + 2 >= text.size() || text.at(at) != QChar('%'))
        return -1;
    const int high = hexValue(text.at(at + 1));
    const int low = hexValue(text.at(at + 2));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool staysEscaped(char32_t c) {
    static const QString kDelimiters = QStringLiteral(":/?#[]@!$&'()*+,;=%");
    return platform::isUnsafeToShow(c) || (c < 0x80 && kDelimiters.contains(QChar(c)));
}

// The run of escapes of bytes >= 0x80 at `at`, decoded when it is UTF-8 of characters that show
// as themselves; else as typed. `at` moves past it.
QString decodedRun(const QString& url, qsizetype& at) {
    const qsizetype start = at;
    QByteArray bytes;
    for (int b = escapedByte(url, at); b >= 0x80; b = escapedByte(url, at)) {
        bytes.append(static_cast<char>(b));
        at += 3;
    }
    const QString typed = url.mid(start, at - start);
    if (!bytes.isValidUtf8())
        return typed;
    const QString text = QString::fromUtf8(bytes);
    for (const char32_t c : text.toUcs4()) {
        if (staysEscaped(c))
            return typed;
    }
    return text;
}

QString readable(const QString& url) {
    QString out;
    out.reserve(url.size());
    qsizetype i = 0;
    while (i < url.size()) {
        const int b = escapedByte(url, i);
        if (b >= 0x80) {
            out += decodedRun(url, i);
        } else if (b >= 0) {
            out += staysEscaped(static_cast<char32_t>(b)) ? url.mid(i, 3) : QString(QChar(b));
            i += 3;
        } else {
            out += url.at(i++);
        }
    }
    return out;
}

} // namespace

QString displayUrl(const QString& url) {
    return platform::printable(readable(platform::maskUrlCredentials(url)));
}

} // namespace varn
