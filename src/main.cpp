#include "Main.h"
#include "QmlMainShell.h"
#include "VarnApplication.h"
#include "component/popup/ErrorLogPopup.h"
#include "platform/InvocationChannel.h"
#include "platform/QtOptions.h"
#include "platform/SignalWatcher.h"
#include "session/QueueDownload.h"
#include "tables/StoreWatcher.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/mobileUtils/AndroidUpdateManager.h"
#include "utils/mobileUtils/OrientationManager.h"
#include "vo/orvaneVo.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>

namespace {

QStringList launchArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    // First of all: an interrupt that comes while the app starts waits for the quit path.
    varn::platform::SignalWatcher::install();
    // A second `varn URL` hands its arguments to the VARN that runs and ends here, before it
    // would need a display.
    using Channel = varn::platform::InvocationChannel;
    Channel::Claim claim =
        Channel::claim(varn::platform::withoutQtOptions(launchArguments(argc, argv)));
    if (claim.outcome == Channel::Claim::Outcome::Forwarded)
        return 0;
    // Never a second app beside one that runs but does not answer.
    if (claim.outcome == Channel::Claim::Outcome::Unreachable) {
        std::fprintf(stderr, "varn: %s\n", claim.error.toLocal8Bit().constData());
        return 1;
    }
    if (claim.outcome == Channel::Claim::Outcome::Failed)
        std::fprintf(stderr, "varn: %s; other programs cannot hand this VARN a URL\n",
                     claim.error.toLocal8Bit().constData());

    QApplication app(argc, argv); // not QGuiApplication: the tray icon is a widget
    varn::ui::prepareApplication();
    auto& background = varn::BackgroundProcess::instance();
    background.watchQuitSignals();
    if (claim.channel && !claim.channel->listen())
        std::fprintf(stderr, "varn: %s; other programs cannot hand this VARN a URL\n",
                     claim.channel->errorString().toLocal8Bit().constData());
    auto& analytics = varn::analytics::OrvAnalyticsManager::instance();
    varn::ui::ErrorLogPopup::attach(analytics);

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
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
            background.setMainWindow(window);
            varn::ui::QmlMainShell shell(window);
            // Qt's own options (-platform, -style, ...) are gone from the arguments by now.
            varn::ui::Main application(shell, QCoreApplication::arguments().mid(1));
            varn::StoreWatcher storeWatcher; // the lists follow what varn-cli writes
            // Start-up runs once the application is fully created: from the event loop.
            QMetaObject::invokeMethod(
                &application, [&] { application.applicationComplete(claim.channel.get()); },
                Qt::QueuedConnection);
            code = QApplication::exec();
        }
    }
    // The services go before the application object they were made under.
    claim.channel.reset();
    varn::QueueDownload::release();
    varn::update::AndroidUpdateManager::release();
    varn::ui::OrientationManager::release();
    varn::BackgroundProcess::release();
    varn::analytics::OrvAnalyticsManager::release();
    varn::ui::closeStore();
    varn::vo::orvaneVo::release();
    return code;
}
