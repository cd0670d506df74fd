#include "VarnApplication.h"

#include "session/SavedDownloads.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

namespace varn::ui {

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("VARN"));
    QGuiApplication::setOrganizationName(QStringLiteral("orvane"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void startUpdateCheck(QObject* anchor) {
    Q_UNUSED(anchor); // the update manager's init(anchor, orvaneVo::updateXml) goes here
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
