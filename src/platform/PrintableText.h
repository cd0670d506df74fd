#pragma once

#include <QString>

namespace varn::platform {

// Whether `c` would act instead of being shown, on a terminal or in a line of text: a control
// character (C0, DEL, C1), a bidirectional control (U+061C, U+200E-U+200F, U+202A-U+202E,
// U+2066-U+2069), or a line or paragraph separator (U+2028, U+2029).
bool isUnsafeToShow(char32_t c);

// `text` with each such character shown as the %XX of its UTF-8 bytes (a line feed as "%0A",
// U+202E as "%E2%80%AE"), so a value read from a URL, a server or the database can neither
// break a line nor move the cursor, colour the terminal or turn the text around.
QString printable(const QString& text);

} // namespace varn::platform
