/*
 * Tests an address for https with a host, and adds a number to its query to get past caches.
 */
#include "utils/mobileUtils/update/UpdateAddress.h"

#include <QRandomGenerator>
#include <QUrl>

namespace varn::update {

bool UpdateAddress::isHttps(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString UpdateAddress::withCacheBuster(const QString& address, int number) {
    QString base = address.trimmed();
    QString fragment;
    if (const qsizetype hash = base.indexOf(u'#'); hash >= 0) {
        fragment = base.mid(hash);
        base.truncate(hash);
    }
    const QChar separator = base.contains(u'?') ? u'&' : u'?';
    return base + separator + QString::number(number) + fragment;
}

QString UpdateAddress::withCacheBuster(const QString& address) {
    return withCacheBuster(address, static_cast<int>(QRandomGenerator::global()->bounded(1000)));
}

} // namespace varn::update
