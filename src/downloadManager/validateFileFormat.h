#pragma once

#include <QString>

namespace varn {

// Which downloads may be paused and saved: every file but a "rar" or "RAR" archive.
class validateFileFormat {
public:
    static bool isValidResumableFileFormat(const QString& url);
    // The text after the last "/", decoded, then the text after its last ".", decoded again.
    static QString extensionOf(const QString& url);
};

} // namespace varn
