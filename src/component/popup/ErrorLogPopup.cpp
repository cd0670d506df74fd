#include "component/popup/ErrorLogPopup.h"

#include "utils/analytics/OrvAnalyticsManager.h"
#include "vo/orvaneVARNConstants.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace varn::ui {

using vo::orvaneVARNConstants;

namespace {

QQuickItem* anchorItem(QObject* anchor) {
    if (auto* item = qobject_cast<QQuickItem*>(anchor))
        return item;
    if (auto* window = qobject_cast<QQuickWindow*>(anchor))
        return window->contentItem();
    return nullptr;
}

} // namespace

ErrorLogPopup::ErrorLogPopup(QObject* parent) : QObject(parent) {}

QString ErrorLogPopup::title() const {
    return orvaneVARNConstants::ERROR_LOG_TITLE;
}

QString ErrorLogPopup::message() const {
    return orvaneVARNConstants::ERROR_LOG_MSG;
}

QString ErrorLogPopup::sendLabel() const {
    return orvaneVARNConstants::ERROR_LOG_SEND_BTN_LABEL;
}

QString ErrorLogPopup::declineLabel() const {
    return orvaneVARNConstants::ERROR_LOG_DECLINE_BTN_LABEL;
}

QString ErrorLogPopup::closeLabel() const {
    return orvaneVARNConstants::ERROR_LOG_CLOSE_LABEL;
}

void ErrorLogPopup::clickHandler(const QString& id) {
    if (id == SEND_BUTTON)
        analytics::OrvAnalyticsManager::instance().allowSendingLog();
    if (id == SEND_BUTTON || id == DECLINE_BUTTON || id == CLOSE_BUTTON)
        emit closeRequested();
}

void ErrorLogPopup::attach(analytics::OrvAnalyticsManager& manager) {
    QObject::connect(&manager, &analytics::OrvAnalyticsManager::errorLogPopupRequested, &manager,
                     [](QObject* anchor) { openOver(anchor); });
}

QObject* ErrorLogPopup::openOver(QObject* anchor) {
    QQuickItem* item = anchorItem(anchor);
    // A window's content item is not made by QML: its window knows the engine.
    QQmlEngine* engine = item ? (qmlEngine(anchor) ? qmlEngine(anchor) : qmlEngine(item)) : nullptr;
    if (engine == nullptr) {
        qWarning() << "the error-report pop-up needs a QML item or window to open over";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QML_URL));
    QObject* popup = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(item)}}, engine->rootContext());
    if (popup == nullptr) {
        qWarning().noquote() << "cannot open the error-report pop-up:" << component.errorString();
        return nullptr;
    }
    popup->setParent(item);
    QObject::connect(popup, SIGNAL(closed()), popup, SLOT(deleteLater()));
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

} // namespace varn::ui
