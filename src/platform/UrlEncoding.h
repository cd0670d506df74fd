#pragma once

#include <QByteArray>
#include <QString>

namespace varn::platform {

// Turns the percent-decoded URL that the engine holds into one libcurl accepts. Every character
// that may not stand raw in a URL, and every "%", is encoded again: an ASCII one as its %XX, any
// other as the %XX of its UTF-8 bytes, which gives back every escape that was ASCII or valid
// UTF-8 exactly as typed. A run of escapes that was not UTF-8 (a name in a single-byte encoding
// such as "%E9") decoded to the same characters as their UTF-8 escapes would have, and goes out
// as those. Characters that delimit a URL ("/", "?", "#", "&", ...) stay as they are.
QByteArray encodeForTransport(const QString& url);

} // namespace varn::platform
