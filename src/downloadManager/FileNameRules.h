#pragma once

#include "platform/HttpTypes.h"

#include <QString>

namespace varn {

// How a download's file name is learned from the probe's answer, and how it is made safe.
class FileNameRules {
public:
    // The name taken from the final URL (its fragment left out): a `title` query parameter (with
    // `mime`'s subtype as the extension), else the last segment of its path, without the query,
    // percent-decoded. Empty for a URL whose path ends in "/" or has none.
    static QString fromFinalUrl(const QString& finalUrl);
    // The name a Content-Disposition value names: the text after its last "=", without the
    // quotation marks around it.
    static QString fromContentDisposition(const QByteArray& value);
    // A name that stays inside the documents folder and shows as what it is: no path
    // separators, control characters or bidirectional controls; the characters FAT storage
    // refuses (" * : < > ? |) become "_"; no dots or blanks at either end, so it is never
    // hidden (and never of the part files' pattern), never "." or ".."; at most 255 UTF-8 bytes
    // (the extension kept); an empty name becomes "download".
    static QString sanitize(const QString& name);
    // "name (k).ext" for k >= 1; k == 0 gives the name itself.
    static QString numbered(const QString& name, int k);
};

} // namespace varn
