/*
 * Carries out start-up's and the launch requests' calls on the window: functions of its root
 * object are invoked by name, and messages go to the alert service with the current view as their
 * screen. The window is held through a QPointer, which becomes null once the window is destroyed.
 * Methods that call into it therefore test it first and otherwise do nothing or return null.
 */
#include "QmlMainShell.h"

#include "utils/mobileUtils/WindowOrientationSurface.h"
#include "utils/mobileUtils/view/ShowAlert.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QVariant>
#include <cstdio>

namespace varn::ui {

QmlMainShell::QmlMainShell(QQuickWindow* window)
    : m_window(window), m_surface(std::make_unique<WindowOrientationSurface>(window)) {}

QmlMainShell::~QmlMainShell() = default;

OrientationSurface* QmlMainShell::displaySurface() {
    return m_surface.get();
}

QObject* QmlMainShell::anchor() {
    return m_window;
}

void QmlMainShell::showStartupError(const QString& message) {
    std::fprintf(stderr, "varn: %s\n", message.toLocal8Bit().constData());
    // The text travels as a QVariant because invokeMethod matches argument types, and untyped QML
    // parameters are QVariants.
    if (m_window)
        QMetaObject::invokeMethod(m_window, "showStartupError", Q_ARG(QVariant, message));
}

void QmlMainShell::pushDownloadView() {
    if (m_window)
        QMetaObject::invokeMethod(m_window, "showDownloadView");
}

void QmlMainShell::showMessage(const QString& message) {
    if (QQuickItem* screen = currentScreen())
        ShowAlert::instance().display(message, screen);
}

void QmlMainShell::bringUp() {
    if (!m_window)
        return;
    // Other states skip showNormal, which would take a maximized or full-screen window out of its
    // state.
    if (m_window->visibility() == QWindow::Hidden || m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    // Headless platforms cannot raise a window and say so on every try.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        m_window->raise();
    m_window->requestActivate();
}

QQuickItem* QmlMainShell::currentScreen() const {
    if (!m_window)
        return nullptr;
    QVariant screen;
    QMetaObject::invokeMethod(m_window, "currentScreen", Q_RETURN_ARG(QVariant, screen));
    // Null when the call failed or returned no item.
    if (auto* item = screen.value<QQuickItem*>())
        return item;
    return m_window->contentItem();
}

} // namespace varn::ui
