#include "VarnApplication.h"
#include "component/popup/ErrorLogPopup.h"
#include "platform/SignalWatcher.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "vo/orvaneVo.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    // First of all: an interrupt that comes while the app starts waits for the quit path.
    varn::platform::SignalWatcher::install();
    QApplication app(argc, argv); // not QGuiApplication: the tray icon is a widget
    varn::ui::prepareApplication();
    auto& background = varn::BackgroundProcess::instance();
    background.watchQuitSignals();
    // When the database cannot be opened the app says so on screen (below), touches nothing and
    // still downloads.
    const QString storeError = varn::ui::openStore();
    if (!storeError.isEmpty())
        std::fprintf(stderr, "varn: %s\n", storeError.toLocal8Bit().constData());
    auto& analytics = varn::analytics::OrvAnalyticsManager::instance();
    varn::ui::ErrorLogPopup::attach(analytics);
    // At most once per installation (a marker decides); with no address configured nothing
    // leaves the device.
    analytics.sendAppInstallNotification(varn::analytics::OrvAnalyticsManager::INSTALL_EVENT_NAME);

    int code = 1;
    {
        QQmlApplicationEngine engine;
        varn::ui::prepareEngine(engine);
        engine.load(QUrl(QString::fromLatin1(varn::ui::MAIN_QML_URL)));
        if (engine.rootObjects().isEmpty()) {
            // The engine has already printed the QML errors; say which file failed.
            std::fprintf(stderr, "varn: could not load the user interface (%s)\n",
                         varn::ui::MAIN_QML_URL);
        } else {
            QObject* root = engine.rootObjects().constFirst();
            background.setMainWindow(qobject_cast<QWindow*>(root));
            if (!storeError.isEmpty())
                QMetaObject::invokeMethod(
                    root, "showStartupError",
                    Q_ARG(QVariant, QStringLiteral("The database cannot be opened, so downloads "
                                                   "are not recorded: %1")
                                        .arg(storeError)));
            code = QApplication::exec();
        }
    }
    // The services go before the application object they were made under.
    varn::BackgroundProcess::release();
    varn::analytics::OrvAnalyticsManager::release();
    varn::ui::closeStore();
    varn::vo::orvaneVo::release();
    return code;
}
