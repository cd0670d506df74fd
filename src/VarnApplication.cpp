#include "VarnApplication.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

namespace varn::ui {

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("VARN"));
    QGuiApplication::setOrganizationName(QStringLiteral("orvane"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace varn::ui
