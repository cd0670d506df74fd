#pragma once

#include "platform/HttpTypes.h"

#include <QString>

namespace varn {

// How a download's file name is learned from the probe's answer, and how it is made safe.
class FileNameRules {
public:
    // The name taken from the final URL: a `title` query parameter (with `mime`'s subtype as
    // the extension), else the text after the last "/", percent-decoded. May be empty.
    static QString fromFinalUrl(const QString& finalUrl);
    // The name a Content-Disposition value names: the text after its last "=", without the
    // quotation marks around it.
    static QString fromContentDisposition(const QByteArray& value);
    // A name that stays inside the documents folder: no path separators or control
    // characters, never "." or "..", at most 255 UTF-8 bytes (the extension kept); an empty
    // name becomes "download".
    static QString sanitize(const QString& name);
    // "name (k).ext" for k >= 1; k == 0 gives the name itself.
    static QString numbered(const QString& name, int k);
};

} // namespace varn
