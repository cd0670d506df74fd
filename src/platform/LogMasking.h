#pragma once

#include <QByteArray>
#include <QString>

namespace varn::platform {

// Lines keep their format but never show credentials: the user name and password of every URL
// in `text` (a URL alone, or a message quoting URLs) become "***:***" ("***" without a
// password), and the values of credential headers "***".
//
// Which part is the user's is what QUrl parses: everything before the last "@" of the authority,
// so a password holding an encoded "/", "?", "#" or "@" is masked whole. A URL that does not
// parse (a decoded one: "http://alice:se/cret@host/", kept by older builds) is masked up to the
// last "@" before the next blank, which may hide more than the credentials, never less.
QString maskUrlCredentials(const QString& text);
QByteArray maskHeaderValue(const QByteArray& name, const QByteArray& value);

} // namespace varn::platform
