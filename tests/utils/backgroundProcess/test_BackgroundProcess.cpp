// The window service on real (offscreen) windows: what reaches the listeners when the window is
// closed, a quit signal arrives or the app goes to the background and back; how the exit waits
// for listeners that save; the window operations; background mode without a tray.
#include "utils/backgroundProcess/BackgroundProcess.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <memory>

using varn::BackgroundProcess;
using varn::vo::Notification;

namespace {

// A window that records whether it received its close event.
class RecordingWindow : public QWindow {
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeEvents;
        QWindow::closeEvent(event);
    }
};

// The service under test, with its exit recorded instead of ending the test's event loop, and
// every notification it sends written down as "closing:exit", "closing:stay" or the type.
struct Fixture {
    BackgroundProcess service;
    QStringList heard;
    QList<int> exits;

    Fixture() {
        service.setExitFunction([this](int code) { exits << code; });
        for (const QString& type :
             {BackgroundProcess::CLOSING, BackgroundProcess::ACTIVATE_APP_STATE})
            service.addListener(type, nullptr, [this](const Notification& n) {
                if (n.type == BackgroundProcess::CLOSING)
                    heard << (n.data.toBool() ? "closing:exit" : "closing:stay");
                else
                    heard << n.type;
            });
    }
    bool exited() {
        return QTest::qWaitFor([this] { return !exits.isEmpty(); });
    }
};

void showWindow(QWindow& window) {
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

class test_BackgroundProcess : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowNotifiesThenExits();
    void aCloseGuardMayTakeTheCloseOver_data();
    void aCloseGuardMayTakeTheCloseOver();
    void quitSignalNotifiesThenExits_data();
    void quitSignalNotifiesThenExits();
    void exitWaitsForListeners_data();
    void exitWaitsForListeners();
    void quitClosesEveryWindow();
    void applicationState_data();
    void applicationState();
    void windowOperations_data();
    void windowOperations();
    void withoutWindowOnlyExits();
    void backgroundWithoutTray();
};

void test_BackgroundProcess::closingTheWindowNotifiesThenExits() {
    Fixture f;
    RecordingWindow window;
    showWindow(window);
    f.service.setMainWindow(&window);
    window.close();
    QCOMPARE(f.heard, QStringList{"closing:exit"});
    QVERIFY(window.isVisible()); // kept until the listeners had their turn
    QVERIFY(f.exited());
    QCOMPARE(f.exits, QList<int>{0});
    QVERIFY(!window.isVisible());
    QCOMPARE(f.heard.size(), 1);
}

// A screen whose work a close would lose takes the window's close over and asks its user: the
// app neither notifies nor exits until the guard quits. A guard that lets it go, one whose owner
// is gone, and a quit that is no close of the window (the tray, a signal) go on as before.
void test_BackgroundProcess::aCloseGuardMayTakeTheCloseOver_data() {
    QTest::addColumn<bool>("takesOver");
    QTest::addColumn<bool>("ownerGone");
    QTest::addColumn<bool>("byClose"); // false: quit() instead of closing the window
    QTest::addColumn<int>("asked");
    QTest::newRow("taken over") << true << false << true << 1;
    QTest::newRow("let go") << false << false << true << 1;
    QTest::newRow("owner gone") << true << true << true << 0;
    QTest::newRow("quit asks no guard") << true << false << false << 0;
}

void test_BackgroundProcess::aCloseGuardMayTakeTheCloseOver() {
    QFETCH(bool, takesOver);
    QFETCH(bool, ownerGone);
    QFETCH(bool, byClose);
    QFETCH(int, asked);
    Fixture f;
    RecordingWindow window;
    showWindow(window);
    f.service.setMainWindow(&window);
    auto owner = std::make_unique<QObject>();
    int asks = 0;
    f.service.addCloseGuard(owner.get(), [&] {
        ++asks;
        return takesOver;
    });
    if (ownerGone)
        owner.reset();
    if (byClose)
        window.close();
    else
        f.service.quit();
    QCOMPARE(asks, asked);
    if (asked == 1 && takesOver) {
        QCoreApplication::processEvents(); // a quit would have queued the exit by now
        QVERIFY(f.heard.isEmpty());
        QVERIFY(f.exits.isEmpty());
        QVERIFY(window.isVisible());
        f.service.quit(); // the user agreed
    }
    QVERIFY(f.exited());
    QCOMPARE(f.heard, QStringList{"closing:exit"});
    QCOMPARE(asks, asked); // quitting asks no guard again
}

void test_BackgroundProcess::quitSignalNotifiesThenExits_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void test_BackgroundProcess::quitSignalNotifiesThenExits() {
    QFETCH(int, signalNumber);
    Fixture f;
    RecordingWindow window;
    showWindow(window);
    f.service.setMainWindow(&window);
    f.service.watchQuitSignals();
    ::raise(signalNumber);
    QVERIFY(f.exited());
    QCOMPARE(f.heard, QStringList{"closing:exit"});
    QCOMPARE(window.closeEvents, 1);
}

// A listener that saves holds the exit; the exit comes when the hold ends, when the app is asked
// to quit a second time, or when the grace period is over.
void test_BackgroundProcess::exitWaitsForListeners_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("hold released") << "release";
    QTest::newRow("asked again") << "again";
    QTest::newRow("grace period over") << "grace";
}

void test_BackgroundProcess::exitWaitsForListeners() {
    QFETCH(QString, end);
    Fixture f;
    f.service.addListener(BackgroundProcess::CLOSING, nullptr,
                          [&](const Notification&) { f.service.holdExit(); });
    f.service.setExitGraceMs(end == "grace" ? 0 : 60 * 60 * 1000);
    f.service.quit();
    if (end != "grace") {
        QCoreApplication::processEvents();
        QVERIFY(f.exits.isEmpty());
        QVERIFY(f.service.isQuitting());
    }
    if (end == "release")
        f.service.releaseExit();
    else if (end == "again")
        f.service.quit();
    QVERIFY(f.exited());
    QCOMPARE(f.exits, QList<int>{0});
    QCOMPARE(f.heard, QStringList{"closing:exit"});
    f.service.quit(); // after the exit: nothing more
    QCoreApplication::processEvents();
    QCOMPARE(f.exits.size(), 1);
}

void test_BackgroundProcess::quitClosesEveryWindow() {
    Fixture f;
    RecordingWindow main;
    RecordingWindow other;
    showWindow(main);
    showWindow(other);
    f.service.setMainWindow(&main);
    f.service.quit();
    QVERIFY(f.exited());
    QCOMPARE(main.closeEvents, 1);
    QCOMPARE(other.closeEvents, 1);
    QVERIFY(!main.isVisible());
    QVERIFY(!other.isVisible());
}

void test_BackgroundProcess::applicationState_data() {
    QTest::addColumn<QList<Qt::ApplicationState>>("states");
    QTest::addColumn<QStringList>("expected");
    using S = QList<Qt::ApplicationState>;
    QTest::newRow("to the background and back")
        << S{Qt::ApplicationInactive, Qt::ApplicationSuspended, Qt::ApplicationActive}
        << QStringList{"closing:stay", "activateappstate"};
    QTest::newRow("hidden, then suspended: one notification")
        << S{Qt::ApplicationHidden, Qt::ApplicationSuspended, Qt::ApplicationActive}
        << QStringList{"closing:stay", "activateappstate"};
    QTest::newRow("inactive only (focus lost on the desktop)")
        << S{Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive}
        << QStringList{};
    QTest::newRow("active at start is not active again")
        << S{Qt::ApplicationActive} << QStringList{};
    QTest::newRow("twice") << S{Qt::ApplicationSuspended, Qt::ApplicationActive,
                                Qt::ApplicationHidden, Qt::ApplicationActive}
                           << QStringList{"closing:stay", "activateappstate", "closing:stay",
                                          "activateappstate"};
}

void test_BackgroundProcess::applicationState() {
    QFETCH(QList<Qt::ApplicationState>, states);
    QFETCH(QStringList, expected);
    Fixture f;
    for (Qt::ApplicationState state : states)
        emit qApp->applicationStateChanged(state);
    QCOMPARE(f.heard, expected);
    QCoreApplication::processEvents();
    QVERIFY(f.exits.isEmpty()); // the background does not end the app
}

void test_BackgroundProcess::windowOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Qt::WindowState>("expected");
    QTest::newRow("minimize") << "minimize" << Qt::WindowMinimized;
    QTest::newRow("maximize") << "maximize" << Qt::WindowMaximized;
    QTest::newRow("restore") << "restore" << Qt::WindowNoState;
}

void test_BackgroundProcess::windowOperations() {
    QFETCH(QString, operation);
    QFETCH(Qt::WindowState, expected);
    Fixture f;
    RecordingWindow window;
    showWindow(window);
    window.setWindowState(Qt::WindowFullScreen); // none of the three
    f.service.setMainWindow(&window);
    if (operation == "minimize")
        f.service.minimizeWindow();
    else if (operation == "maximize")
        f.service.maximizeWindow();
    else
        f.service.restoreWindow();
    QCOMPARE(window.windowState(), expected);
}

// The phone: no window. The operations do nothing and quit() notifies and exits.
void test_BackgroundProcess::withoutWindowOnlyExits() {
    Fixture f;
    f.service.minimizeWindow();
    f.service.maximizeWindow();
    f.service.restoreWindow();
    f.service.setInBackground();
    f.service.quit();
    QVERIFY(f.exited());
    QCOMPARE(f.heard, QStringList{"closing:exit"});
}

// The offscreen platform has no tray: the window hides, no icon shows, the app keeps running
// without a window, and the tooltip text is still kept for a tray that may come.
void test_BackgroundProcess::backgroundWithoutTray() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    Fixture f;
    RecordingWindow window;
    showWindow(window);
    f.service.setMainWindow(&window);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    f.service.setInBackground();
    QVERIFY(!window.isVisible());
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QVERIFY(f.service.trayIcon() == nullptr);
    QCOMPARE(f.service.systemTrayToolTip(), QCoreApplication::applicationName());
    f.service.setSystemTrayToolTip(QStringLiteral("42 %"));
    QCOMPARE(f.service.systemTrayToolTip(), QStringLiteral("42 %"));
    QVERIFY(f.heard.isEmpty());
}

QTEST_MAIN(test_BackgroundProcess)
#include "test_BackgroundProcess.moc"
