#pragma once

#include <QByteArray>
#include <QString>

namespace varn::platform {

// Turns the percent-decoded URL that the engine holds into one libcurl accepts. Every character
// that may not stand raw in a URL, and every "%", is encoded again: characters up to 255 as one
// %XX (the exact inverse of the decoding the screens apply), higher ones as the %XX of their
// UTF-8 bytes. Characters that delimit a URL ("/", "?", "#", "&", ...) stay as they are.
QByteArray encodeForTransport(const QString& url);

} // namespace varn::platform
