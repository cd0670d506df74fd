#include "VarnApplication.h"

#include <QGuiApplication>
#include <QQuickStyle>

namespace varn::ui {

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("VARN"));
    QGuiApplication::setOrganizationName(QStringLiteral("orvane"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

} // namespace varn::ui
