#include "component/popup/PopupOpener.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace varn::ui {
namespace {

QQuickItem* anchorItem(QObject* anchor) {
    if (auto* item = qobject_cast<QQuickItem*>(anchor))
        return item;
    if (auto* window = qobject_cast<QQuickWindow*>(anchor))
        return window->contentItem();
    return nullptr;
}

} // namespace

QObject* makePopupOver(QObject* anchor, const QString& qmlUrl, const char* what) {
    QQuickItem* item = anchorItem(anchor);
    // A window's content item is not made by QML: its window knows the engine.
    QQmlEngine* engine = item ? (qmlEngine(anchor) ? qmlEngine(anchor) : qmlEngine(item)) : nullptr;
    if (engine == nullptr) {
        qWarning().noquote() << "the" << what << "needs a QML item or window to open over";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(qmlUrl));
    // Qt 6.4 does not survive making an object of a component that failed to load.
    if (component.isError()) {
        qWarning().noquote() << "cannot open the" << what << ":" << component.errorString();
        return nullptr;
    }
    QObject* popup = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(item)}}, engine->rootContext());
    if (popup == nullptr) {
        qWarning().noquote() << "cannot open the" << what << ":" << component.errorString();
        return nullptr;
    }
    popup->setParent(item);
    QObject::connect(popup, SIGNAL(closed()), popup, SLOT(deleteLater()));
    return popup;
}

} // namespace varn::ui
