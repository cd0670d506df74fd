#include "component/popup/PopupOpener.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace varn::ui {
namespace {

QQuickItem* itemOf(QObject* object) {
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return item;
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return window->contentItem();
    return nullptr;
}

// A screen's controller is a plain object: the pop-up opens over the nearest item or window
// among its owners, or else over the application's QML window, so that a report is never lost
// for want of a place to show it.
QQuickItem* anchorItem(QObject* anchor) {
    for (QObject* at = anchor; at != nullptr; at = at->parent())
        if (QQuickItem* item = itemOf(at))
            return item;
    if (anchor == nullptr)
        return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && qmlEngine(quick))
            return quick->contentItem();
    return nullptr;
}

QQmlEngine* engineOf(QObject* anchor, QQuickItem* item) {
    if (QQmlEngine* engine = qmlEngine(anchor))
        return engine;
    if (QQmlEngine* engine = qmlEngine(item))
        return engine;
    return item->window() ? qmlEngine(item->window()) : nullptr;
}

} // namespace

QObject* makePopupOver(QObject* anchor, const QString& qmlUrl, const char* what) {
    QQuickItem* item = anchorItem(anchor);
    // A window's content item is not made by QML: its window knows the engine.
    QQmlEngine* engine = item ? engineOf(anchor, item) : nullptr;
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
