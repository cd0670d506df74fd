#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace varn::platform {

// The device's network interfaces with their active flags.
struct InterfaceState {
    QString name;
    bool active = false; // up and running
    bool loopback = false;
};

class NetworkInterfaces {
public:
    static QList<InterfaceState> list();
    // Whether a request to `url` can leave the device: some interface other than loopback is
    // active, or the URL's host is a loopback address and the loopback interface is active.
    static bool canReach(const QString& url);
    static bool isLoopbackHost(const QString& host);
    // Tests replace the interface list; an empty function restores the real one.
    static void setListerForTesting(std::function<QList<InterfaceState>()> lister);
};

} // namespace varn::platform
