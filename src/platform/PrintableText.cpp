/*
 * Copies text while replacing each character that would act on a terminal or break a line with
 * percent escapes.
 */
#include "platform/PrintableText.h"

namespace varn::platform {

bool isUnsafeToShow(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029)
        return true;
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Single UTF-16 units are enough: the characters tested for all lie below U+10000, and
    // surrogates match no range, so pairs pass through whole.
    for (QChar c : text) {
        if (!isUnsafeToShow(c.unicode())) {
            out.append(c);
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            out.append(QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(byte), 2, 16, QChar('0'))
                           .toUpper());
    }
    return out;
}

} // namespace varn::platform
