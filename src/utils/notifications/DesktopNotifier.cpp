/*
 * Keeps one process-wide notifier pointer and one probe for the window's state, and passes a
 * notice on only when the window is not active.
 */
#include "utils/notifications/DesktopNotifier.h"

#include <QGuiApplication>

namespace varn {
namespace {

DesktopNotifier* g_notifier = nullptr;
std::function<bool()> g_windowActive;

bool windowIsActive() {
    if (g_windowActive)
        return g_windowActive();
    // The cast gives null without an application object or with a bare QCoreApplication, so a
    // console program counts as away.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

void DesktopNotifier::tellIfAway(const std::optional<EndNotice>& notice) {
    if (g_notifier && notice && !windowIsActive())
        g_notifier->notify(*notice);
}

void DesktopNotifier::install(DesktopNotifier* notifier) {
    g_notifier = notifier;
}

DesktopNotifier* DesktopNotifier::current() {
    return g_notifier;
}

void DesktopNotifier::setWindowActiveProbe(std::function<bool()> probe) {
    g_windowActive = std::move(probe);
}

} // namespace varn
