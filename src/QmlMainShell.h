#pragma once

#include "MainShell.h"

#include <QPointer>
#include <QQuickWindow>
#include <memory>

class QQuickItem;

namespace varn::ui {

class WindowOrientationSurface;

// The app's window (the root object of Main.qml) as start-up needs it: its functions
// showStartupError, showDownloadView and currentScreen, the alert service for messages, and the
// window service to bring it up.
class QmlMainShell : public MainShell {
public:
    explicit QmlMainShell(QQuickWindow* window);
    ~QmlMainShell() override;

    OrientationSurface* displaySurface() override;
    QObject* anchor() override;
    void showStartupError(const QString& message) override;
    void pushDownloadView() override;
    void showMessage(const QString& message) override;
    void bringUp() override;

    // The view on top of the navigator (the window's content when there is none).
    QQuickItem* currentScreen() const;

private:
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowOrientationSurface> m_surface;
};

} // namespace varn::ui
