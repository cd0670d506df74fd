#pragma once

#include <QString>

namespace varn {

// "%" and two hex digits become the one character of that code (0-255); "%u" and four hex digits
// become that 16-bit character; everything else, "+" included, stays. Byte sequences are not
// combined into one character (the transport layer's encoding is the exact inverse).
QString percentDecode(const QString& text);

} // namespace varn
