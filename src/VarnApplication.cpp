#include "VarnApplication.h"

#include "session/SavedDownloads.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"
#include "utils/mobileUtils/view/updaterPopup.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

namespace varn::ui {

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("VARN"));
    QGuiApplication::setOrganizationName(QStringLiteral("orvane"));
    // Wayland compositors match the window with its launcher entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.varn"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Material reads its theme from this variable, then from a configuration file, and falls
    // back to Light: without either, the app follows the system's light or dark theme.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_MATERIAL_THEME") &&
        qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_CONF"))
        qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "System");
}

void startUpdateCheck(QObject* anchor) {
    updaterPopup::checkForUpdate(anchor);
}

QString openStore() {
    return SavedDownloads::openStore();
}

void closeStore() {
    db::dataBaseManager::shutdown();
    VARNDBManager::release();
}

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace varn::ui
