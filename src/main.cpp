#include "Main.h"
#include "QmlMainShell.h"
#include "VarnApplication.h"
#include "component/popup/ErrorLogPopup.h"
#include "platform/QtOptions.h"
#include "platform/SignalWatcher.h"
#include "platform/channel/InvocationChannel.h"
#include "session/QueueDownload.h"
#include "tables/StoreWatcher.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/backgroundProcess/BackgroundProcess.h"
#include "utils/mobileUtils/OrientationManager.h"
#include "utils/mobileUtils/intents/LaunchArguments.h"
#include "utils/mobileUtils/update/AndroidUpdateManager.h"
#include "utils/notifications/QueueRunNotices.h"
#ifndef Q_OS_ANDROID
#include "utils/notifications/FreedesktopNotifier.h"
#endif
#include "vo/orvaneVo.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>
#include <optional>

namespace {

QStringList launchArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void say(const char* format, const QString& text) {
    std::fprintf(stderr, format, text.toLocal8Bit().constData());
}

using Channel = varn::platform::InvocationChannel;

// A second `varn URL` hands its URL to the VARN that runs and ends here, before it would need a
// display: the exit code of such a start, or nothing when this process is to run the app.
std::optional<int> handOver(const varn::ui::LaunchArguments& request, Channel::Claim& claim) {
    claim = Channel::claim(request.forwarded());
    if (!claim.warning.isEmpty())
        say("varn: %s\n", claim.warning);
    switch (claim.outcome) {
    case Channel::Claim::Outcome::Forwarded:
        return 0;
    case Channel::Claim::Outcome::Refused:
        say("varn: the running VARN did not take the URL: %s\n", claim.error);
        return 1;
    case Channel::Claim::Outcome::Unreachable: // never a second app beside one that runs
    case Channel::Claim::Outcome::Unconfirmed:
        say("varn: %s\n", claim.error);
        return 1;
    case Channel::Claim::Outcome::Failed:
        say("varn: %s; other programs cannot hand this VARN a URL\n", claim.error);
        return std::nullopt;
    case Channel::Claim::Outcome::Primary:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    // First of all: an interrupt that comes while the app starts waits for the quit path.
    varn::platform::SignalWatcher::install();
    // Checked before anything starts or is handed over, as the running app checks what arrives.
    using varn::ui::LaunchArguments;
    const LaunchArguments request =
        LaunchArguments::read(varn::platform::withoutQtOptions(launchArguments(argc, argv)));
    if (request.kind == LaunchArguments::Kind::Help) {
        std::fputs(LaunchArguments::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (request.kind == LaunchArguments::Kind::Refused) {
        say("varn: %s; nothing was started or handed over (see varn --help)\n", request.reason);
        return 2;
    }
    Channel::Claim claim;
    if (const std::optional<int> code = handOver(request, claim))
        return *code;

    QApplication app(argc, argv); // not QGuiApplication: the tray icon is a widget
    varn::ui::prepareApplication();
    auto& background = varn::BackgroundProcess::instance();
    background.watchQuitSignals();
    if (claim.outcome == Channel::Claim::Outcome::Primary && !claim.channel->listen())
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
#ifndef Q_OS_ANDROID
            // Endings while the window is not in front reach the desktop's notifications.
            varn::FreedesktopNotifier notifier;
            varn::DesktopNotifier::install(&notifier);
#endif
            varn::QueueRunNotices queueNotices;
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
