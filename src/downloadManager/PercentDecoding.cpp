#include "downloadManager/PercentDecoding.h"

namespace varn {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

namespace {

// The value of `digits` hex digits at `at`, or -1.
int hexRun(const QString& text, qsizetype at, int digits) {
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexValue(text.at(at + i));
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// A run of escaped bytes is one piece of text: the characters its UTF-8 spells when it is valid
// UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), else one character per
// byte, so that every ASCII escape and every name in a single-byte encoding decodes as it did.
void appendRun(QString& out, QByteArray& run) {
    if (run.isEmpty())
        return;
    out.append(run.isValidUtf8() ? QString::fromUtf8(run) : QString::fromLatin1(run));
    run.clear();
}

} // namespace

QString percentDecode(const QString& text) {
    QString out;
    out.reserve(text.size());
    QByteArray run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QChar('%')) {
            if (const int v = hexRun(text, i + 1, 2); v >= 0) {
                run.append(static_cast<char>(v));
                i += 2;
                continue;
            }
        }
        appendRun(out, run);
        if (text.at(i) == QChar('%') && i + 1 < text.size() && text.at(i + 1) == QChar('u')) {
            if (const int v = hexRun(text, i + 2, 4); v >= 0) {
                out.append(QChar(static_cast<char16_t>(v)));
                i += 5;
                continue;
            }
        }
        out.append(text.at(i));
    }
    appendRun(out, run);
    return out;
}

} // namespace varn
