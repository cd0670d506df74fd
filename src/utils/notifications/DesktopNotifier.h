#pragma once

#include "utils/notifications/EndNotice.h"

#include <functional>
#include <optional>

namespace varn {

// The service that tells the user of an ending while the app's window is not in front. The app
// installs the desktop's (FreedesktopNotifier); none is installed in varn-cli, and tests install
// their own. Front ends call tellIfAway where a download or a run ends.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void notify(const EndNotice& notice) = 0;

    // Hands `notice` to the installed notifier when there is one, the notice is set and the
    // window is not active.
    static void tellIfAway(const std::optional<EndNotice>& notice);
    // Not owned; nullptr uninstalls. The caller keeps it alive while it is installed.
    static void install(DesktopNotifier* notifier);
    static DesktopNotifier* current();
    // What tells whether the window is in front; by default the application's state is
    // Qt::ApplicationActive. An empty function restores that.
    static void setWindowActiveProbe(std::function<bool()> probe);
};

} // namespace varn
