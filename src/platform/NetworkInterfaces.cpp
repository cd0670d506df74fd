#include "platform/NetworkInterfaces.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

namespace varn::platform {
namespace {

std::function<QList<InterfaceState>()>& lister() {
    static std::function<QList<InterfaceState>()> fn;
    return fn;
}

QList<InterfaceState> systemInterfaces() {
    QList<InterfaceState> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        out.append({iface.name(),
                    flags.testFlag(QNetworkInterface::IsUp) &&
                        flags.testFlag(QNetworkInterface::IsRunning),
                    flags.testFlag(QNetworkInterface::IsLoopBack)});
    }
    return out;
}

} // namespace

QList<InterfaceState> NetworkInterfaces::list() {
    return lister() ? lister()() : systemInterfaces();
}

bool NetworkInterfaces::isLoopbackHost(const QString& host) {
    QString h = host;
    if (h.startsWith('[') && h.endsWith(']'))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

bool NetworkInterfaces::canReach(const QString& url) {
    const bool loopbackTarget = isLoopbackHost(QUrl(url).host());
    for (const InterfaceState& iface : list()) {
        if (iface.active && (!iface.loopback || loopbackTarget))
            return true;
    }
    return false;
}

void NetworkInterfaces::setListerForTesting(std::function<QList<InterfaceState>()> fn) {
    lister() = std::move(fn);
}

} // namespace varn::platform
