#pragma once

#include <QByteArray>
#include <QString>

namespace varn::platform {

// Debug lines keep their format but never show credentials: the user name and password of a URL
// and the values of credential headers are replaced with "***".
QString maskUrlCredentials(const QString& url);
QByteArray maskHeaderValue(const QByteArray& name, const QByteArray& value);

} // namespace varn::platform
