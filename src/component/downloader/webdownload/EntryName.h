#pragma once

#include <QString>

namespace varn {

// The name a queue row shows first for a URL, so that a person tells the entries apart at a
// glance while the URL itself may be shortened: the file the URL names (the last segment of its
// path, decoded, as the download would name it), else its host, else the URL. Nothing in it can
// break the row (platform::printable).
QString entryName(const QString& url);

} // namespace varn
