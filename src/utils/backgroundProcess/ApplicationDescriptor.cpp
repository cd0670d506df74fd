/*
 * Answers from the application object's current name and from fixed paths in the Qt resource
 * system, keeping no state.
 */
#include "utils/backgroundProcess/ApplicationDescriptor.h"

#include <QCoreApplication>

namespace varn {

QString ApplicationDescriptor::name() {
    return QCoreApplication::applicationName();
}

QString ApplicationDescriptor::iconImage16() {
    return QStringLiteral(":/varn/icons/varn-16.png");
}

QString ApplicationDescriptor::iconImage32() {
    return QStringLiteral(":/varn/icons/varn-32.png");
}

} // namespace varn
