/*
 * Turns window closes, quit signals and application state changes into notifications, and runs the
 * exit in two stages. quit() sets m_quitting and notifies the listeners; finishQuit() sets
 * m_finishing, closes the windows and calls m_exit. Between the two, the holds counted in m_holds
 * keep the app running until the last release, the grace timer or a second quit(). eventFilter()
 * swallows the main window's close until m_finishing is set, so the window goes only in the second
 * stage.
 */
#include "utils/backgroundProcess/BackgroundProcess.h"

#include "platform/SignalWatcher.h"
#include "utils/backgroundProcess/ApplicationDescriptor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

namespace varn {

BackgroundProcess::BackgroundProcess() : m_exit([](int code) { QCoreApplication::exit(code); }) {
    m_exitGrace.setSingleShot(true);
    m_exitGrace.setInterval(DEFAULT_EXIT_GRACE_MS);
    // The timeout ignores m_holds, so a listener that never releases its hold cannot keep the app
    // from exiting.
    connect(&m_exitGrace, &QTimer::timeout, this, &BackgroundProcess::finishQuit);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &BackgroundProcess::onApplicationStateChanged);
}

BackgroundProcess::~BackgroundProcess() {
    removeTrayIcon();
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
}

void BackgroundProcess::setMainWindow(QWindow* window) {
    // eventFilter() acts on the current window alone, so the former one gets its ordinary close
    // behaviour back.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = window;
    if (window)
        window->installEventFilter(this);
}

void BackgroundProcess::watchQuitSignals() {
    // A quit() during the wait means "do not wait any longer", so one signal must not reach quit()
    // through two connections.
    if (m_signals)
        return;
    m_signals = new platform::SignalWatcher(this);
    connect(m_signals, &platform::SignalWatcher::interrupted, this, &BackgroundProcess::quit);
}

void BackgroundProcess::setInBackground() {
    _systemTrayToolTip = ApplicationDescriptor::name();
    _iconImageWin = ApplicationDescriptor::iconImage16();
    _iconImageMac = ApplicationDescriptor::iconImage32(); // no dock icon on this runtime
    if (m_mainWindow)
        m_mainWindow->hide();
    // With the main window hidden, closing some other window could count as closing the last one
    // and end the app.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        showTrayIcon();
}

void BackgroundProcess::minimizeWindow() {
    if (m_mainWindow)
        m_mainWindow->showMinimized();
}

void BackgroundProcess::maximizeWindow() {
    if (m_mainWindow)
        m_mainWindow->showMaximized();
}

void BackgroundProcess::restoreWindow() {
    if (m_mainWindow)
        m_mainWindow->showNormal();
}

void BackgroundProcess::quit() {
    if (m_finishing)
        return;
    if (m_quitting) { // asked again while the listeners save: do not wait any longer
        finishQuit();
        return;
    }
    m_quitting = true;
    // The windows close only at the end; until then the app must not end with its last one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // m_holds is read only after this, because listeners take their holds while they handle
    // CLOSING. With two holds the timer starts; the first release leaves 1 and does nothing, the
    // second reaches 0 and queues finishQuit().
    dispatch(CLOSING, true);
    if (m_holds > 0)
        m_exitGrace.start();
    else // not inside the caller: it may be the close event of the window about to be closed
        QMetaObject::invokeMethod(this, &BackgroundProcess::finishQuit, Qt::QueuedConnection);
}

void BackgroundProcess::setOnClickMenuIconHandlerCallback(Callback callback) {
    _onClickMenuIconHandlerCallback = std::move(callback);
}

void BackgroundProcess::setSystemTrayToolTip(const QString& text) {
    _systemTrayToolTip = text;
    if (m_trayIcon)
        m_trayIcon->setToolTip(text);
}

void BackgroundProcess::holdExit() {
    ++m_holds;
}

void BackgroundProcess::releaseExit() {
    // A release without a hold is ignored; a negative count would cancel out a later hold.
    if (m_holds == 0)
        return;
    // Queued, so the listener that releases returns before the windows are closed. Outside a quit
    // the count just drops.
    if (--m_holds == 0 && m_quitting)
        QMetaObject::invokeMethod(this, &BackgroundProcess::finishQuit, Qt::QueuedConnection);
}

void BackgroundProcess::addCloseGuard(QObject* owner, CloseGuard guard) {
    m_closeGuards.append({owner, std::move(guard)});
}

bool BackgroundProcess::closeTakenOver() {
    m_closeGuards.removeIf([](const auto& g) { return g.first.isNull(); });
    const auto guards = m_closeGuards; // a guard may add or drop guards
    // The owner is checked again because a guard asked earlier in this loop may have destroyed it.
    return std::any_of(guards.cbegin(), guards.cend(),
                       [](const auto& g) { return g.first && g.second(); });
}

bool BackgroundProcess::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_mainWindow || event->type() != QEvent::Close || m_finishing)
        return false;
    // The window stays until the listeners have had their chance; finishQuit() closes it.
    event->ignore();
    // Once a quit is under way no guard is asked, and a further close reaches quit(), which then
    // ends the wait.
    if (m_quitting || !closeTakenOver())
        quit();
    return true;
}

void BackgroundProcess::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool background = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    // The flag pairs the notifications: Hidden followed by Suspended sends CLOSING once, and the
    // next Active sends one ACTIVATE_APP_STATE. Inactive matches neither branch and leaves the
    // flag alone.
    if (background && !m_inBackground) {
        m_inBackground = true;
        dispatch(CLOSING, false);
    } else if (state == Qt::ApplicationActive && m_inBackground) {
        m_inBackground = false;
        dispatch(ACTIVATE_APP_STATE);
    }
}

void BackgroundProcess::onTrayClicked() {
    if (m_mainWindow)
        m_mainWindow->show();
    removeTrayIcon();
    if (_onClickMenuIconHandlerCallback)
        _onClickMenuIconHandlerCallback();
}

void BackgroundProcess::showTrayIcon() {
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(this);
        m_trayIcon->setContextMenu(new QMenu()); // empty; owned below
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click restores the window; the other activation reasons, such
                    // as a double click or the context menu, are ignored.
                    if (reason == QSystemTrayIcon::Trigger)
                        onTrayClicked();
                });
    }
    m_trayIcon->setIcon(QIcon(_iconImageWin));
    m_trayIcon->setToolTip(_systemTrayToolTip);
    m_trayIcon->show();
}

void BackgroundProcess::removeTrayIcon() {
    if (!m_trayIcon)
        return;
    m_trayIcon->hide();
    // Goes before the icon, which holds the only pointer to the menu.
    delete m_trayIcon->contextMenu(); // a QMenu takes no QObject parent here
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void BackgroundProcess::finishQuit() {
    if (m_finishing)
        return;
    // Set before any window is closed: it lets the main window's close through eventFilter() and
    // turns later timer or queued calls into no-ops.
    m_finishing = true;
    m_exitGrace.stop();
    removeTrayIcon();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Closing one window may delete another, so the list holds guarded pointers that turn null.
    QList<QPointer<QWindow>> open(windows.begin(), windows.end());
    for (const QPointer<QWindow>& window : open) {
        if (window) // each gets its close event: QML's onClosing runs
            window->close();
    }
    m_exit(0);
}

} // namespace varn
