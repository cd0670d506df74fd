#include "platform/NetworkInterfaces.h"

#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace varn::platform {
namespace {

std::function<QList<InterfaceState>()>& lister() {
    static std::function<QList<InterfaceState>()> fn;
    return fn;
}

// One entry per interface name: getifaddrs lists an interface once per address it has (and once
// for its link), each with the interface's flags.
QList<InterfaceState> systemInterfaces() {
    QList<InterfaceState> out;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return out;
    for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        if (std::any_of(out.cbegin(), out.cend(),
                        [&name](const InterfaceState& known) { return known.name == name; }))
            continue;
        const unsigned flags = entry->ifa_flags;
        out.append({name, (flags & IFF_UP) && (flags & IFF_RUNNING), (flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(all);
    return out;
}

// An IPv4 address in any form inet_aton reads ("127.1", "0x7f.0.0.1", "2130706433"), an IPv6
// address with or without a scope ("::1%lo"); an IPv4-mapped IPv6 address counts as its IPv4 one.
bool isLoopbackAddress(const QString& text) {
    const QByteArray address = text.simplified().toLatin1();
    if (address.isEmpty() || address.contains(' '))
        return false;
    in_addr v4{};
    if (!address.contains(':'))
        return ::inet_aton(address.constData(), &v4) != 0 && (ntohl(v4.s_addr) >> 24) == 127;
    const qsizetype scope = address.indexOf('%');
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.left(scope < 0 ? address.size() : scope).constData(), &v6) !=
        1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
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
    return isLoopbackAddress(h);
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
