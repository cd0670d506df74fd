#pragma once

#include <QJsonObject>
#include <QString>

namespace varn::analytics {

// What an error report may say about a web address: its scheme, host, port and path. The user
// name and password, the query and the fragment (where tokens and signatures travel) never leave
// the device. Works on decoded URLs too (blanks and non-ASCII characters stay as they are).
QString stripUrl(const QString& url);

// The text with every "scheme://..." address in it stripped; an address ends at a blank, a
// quotation mark or an angle bracket. `knownUrls` are replaced whole first, so a decoded URL
// that holds blanks loses its query too.
QString scrubText(const QString& text, const QStringList& knownUrls = {});

// The details with `fileURL` stripped and every other text scrubbed (the file URL included as a
// known address).
QJsonObject scrubDetails(const QJsonObject& details);

} // namespace varn::analytics
