#include "platform/UrlEncoding.h"

namespace varn::platform {
namespace {

bool mayStandRaw(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=";
    for (const char* p = kAllowed; *p; ++p) {
        if (c == static_cast<unsigned char>(*p))
            return true;
    }
    return false;
}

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

void appendEscaped(QByteArray& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.append('%');
    out.append(kHex[byte >> 4]);
    out.append(kHex[byte & 0xF]);
}

void appendUtf8Escaped(QByteArray& out, char32_t cp) {
    if (cp < 0x800) {
        appendEscaped(out, 0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        appendEscaped(out, 0xE0 | (cp >> 12));
        appendEscaped(out, 0x80 | ((cp >> 6) & 0x3F));
    } else {
        appendEscaped(out, 0xF0 | (cp >> 18));
        appendEscaped(out, 0x80 | ((cp >> 12) & 0x3F));
        appendEscaped(out, 0x80 | ((cp >> 6) & 0x3F));
    }
    appendEscaped(out, 0x80 | (cp & 0x3F));
}

} // namespace

QByteArray encodeForTransport(const QString& url) {
    QByteArray out;
    out.reserve(url.size() + 16);
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == QChar('%')) {
            if (const qsizetype n = escapeLength(url, i); n > 0) {
                out.append(url.mid(i, n).toLatin1());
                i += n - 1;
                continue;
            }
        }
        char32_t cp = url.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < url.size() && url.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(url.at(i), url.at(i + 1));
            ++i;
        }
        if (cp >= 0x80)
            appendUtf8Escaped(out, cp);
        else if (mayStandRaw(cp))
            out.append(static_cast<char>(cp));
        else
            appendEscaped(out, static_cast<unsigned char>(cp));
    }
    return out;
}

QString normalizedUrl(const QString& url) {
    return QString::fromLatin1(encodeForTransport(url.trimmed()));
}

} // namespace varn::platform
