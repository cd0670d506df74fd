#pragma once

#include <QString>

namespace varn {

// Consecutive "%" + two hex digits give bytes: a run of them that is valid UTF-8 becomes the
// characters it encodes ("%D1%84" is U+0444), any other run one character per byte, of
// that code (0-255). "%u" and four hex digits become that 16-bit character; everything else, "+"
// included, stays.
QString percentDecode(const QString& text);
// The value of one hex digit, or -1.
int hexValue(QChar c);

} // namespace varn
