#pragma once

#include <QByteArray>
#include <QString>

namespace varn::platform {

// A URL as the user gave it, made acceptable to libcurl without changing what it asks for: every
// escape ("%" and two hex digits, and the "%u" and four hex digits of older servers) goes out
// exactly as typed, never decoded, so a signed or tokenised link keeps its bytes. What may not
// stand raw in a URL is escaped: an ASCII character as its %XX, any other as the %XX of its
// UTF-8 bytes, and a "%" that starts no escape as "%25". Characters that delimit a URL ("/",
// "?", "#", "&", ...) stay as they are.
//
// Records of older builds hold the URL percent-decoded; this gives for them the request those
// builds made (a blank as %20, "ф" as %D1%84, a lone "%" as %25), except for a decoded text that
// still holds an escape (typed as "%25" and two hex digits), which now goes out as that escape.
QByteArray encodeForTransport(const QString& url);

// The same, as text, without the blanks around it: the form a download keeps of its URL (in its
// records and its history row).
QString normalizedUrl(const QString& url);

} // namespace varn::platform
