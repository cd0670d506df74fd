#pragma once

#include "platform/SingleInstance.h"
#include "vo/NotificationHub.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

class QSystemTrayIcon;

namespace varn::platform {
class SignalWatcher;
}

namespace varn {

// The window service: hides the main window behind a tray icon and brings it back, minimises,
// maximises, restores and quits. It is also where the app's life-cycle reaches the screens, as
// typed notifications that listeners subscribe to by type:
//
//   CLOSING ("closing")  the app is about to exit (its window is closed, quit() is called, or
//                        SIGINT or SIGTERM arrives once watchQuitSignals() ran), or it went to
//                        the background (the phone may end it there). The data is true when the
//                        app exits afterwards, false for the background.
//   ACTIVATE_APP_STATE   the app is active again after it had gone to the background.
//
// Exiting is deferred for the listeners: one that must finish work on the event loop first (a
// download saving itself) calls holdExit() while it handles CLOSING and releaseExit() when done.
// The app exits as soon as no hold is left, or when exitGraceMs() have passed, whichever comes
// first; then every window is closed (each gets its close event) and the app exits with 0. A
// second quit request while the first waits exits at once. Without a main window (the phone)
// the window operations do nothing and quit() only notifies and exits.
//
// A close of the main window by its user may be taken over by a close guard (a screen whose work
// would be lost asks first): the window then stays, nothing is notified, and the guard calls
// quit() once the user agrees. quit(), a quit signal and going to the background ask no guard.
class BackgroundProcess : public vo::NotificationHub, public SingleInstance<BackgroundProcess> {
    Q_OBJECT
public:
    static inline const QString ACTIVATE_APP_STATE = QStringLiteral("activateappstate");
    static inline const QString CLOSING = QStringLiteral("closing");
    static constexpr int DEFAULT_EXIT_GRACE_MS = 3000;

    using Callback = std::function<void()>;
    using ExitFunction = std::function<void(int code)>;
    // True when it takes the close over: it has asked the user and quits itself if they agree.
    using CloseGuard = std::function<bool()>;

    // Reach the object through instance(); a second construction throws "Singelton error".
    // Follows the application's state from the moment it is made (a QGuiApplication must exist).
    BackgroundProcess();
    ~BackgroundProcess() override;

    // The window the window operations act on and whose close asks the app to quit.
    void setMainWindow(QWindow* window);
    QWindow* mainWindow() const { return m_mainWindow; }
    // Turns SIGINT and SIGTERM into quit(). Once per process; call it first thing in main.
    void watchQuitSignals();

    void setInBackground();
    void minimizeWindow();
    void maximizeWindow();
    void restoreWindow();
    void quit();

    // Called after a click on the tray icon has brought the window back.
    void setOnClickMenuIconHandlerCallback(Callback callback);
    // The tray icon's tooltip (the app's name once setInBackground() ran; later, progress).
    void setSystemTrayToolTip(const QString& text);
    QString systemTrayToolTip() const { return _systemTrayToolTip; }
    // The tray icon while it is shown, else nullptr.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }

    // Asked, in the order added, at each close of the main window while the app is not quitting
    // yet; the first that takes the close over ends the asking. Dropped with `owner`.
    void addCloseGuard(QObject* owner, CloseGuard guard);

    void holdExit();
    void releaseExit();
    bool isQuitting() const { return m_quitting; }
    int exitGraceMs() const { return m_exitGrace.interval(); }
    void setExitGraceMs(int ms) { m_exitGrace.setInterval(ms); }
    // How the app exits; QCoreApplication::exit by default. Tests keep their event loop.
    void setExitFunction(ExitFunction exit) { m_exit = std::move(exit); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onTrayClicked();
    void showTrayIcon();
    void removeTrayIcon();
    void finishQuit();
    bool closeTakenOver();

    QString _systemTrayToolTip;
    QString _iconImageWin;
    QString _iconImageMac;
    Callback _onClickMenuIconHandlerCallback;

    QPointer<QWindow> m_mainWindow;
    QSystemTrayIcon* m_trayIcon = nullptr;
    platform::SignalWatcher* m_signals = nullptr;
    QTimer m_exitGrace;
    ExitFunction m_exit;
    QList<std::pair<QPointer<QObject>, CloseGuard>> m_closeGuards;
    int m_holds = 0;
    bool m_quitting = false;
    bool m_finishing = false;
    bool m_inBackground = false;
};

} // namespace varn
