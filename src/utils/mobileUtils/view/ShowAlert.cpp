/*
 * Shows message pop-ups over a screen. Both display() calls end in the same path:
 * createPopupView() builds the QML view, its controller receives the text and the follow-up, and
 * only then is the view opened. The view deletes itself after closing, so a returned controller
 * must not be kept beyond that.
 */
#include "utils/mobileUtils/view/ShowAlert.h"

#include "component/popup/messagePopup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace varn::ui {

namespace {

// Makes the pop-up's view over parentScreen, owned by that screen, and gone once it closes.
QObject* createPopupView(QQuickItem* parentScreen) {
    QQmlEngine* engine = parentScreen != nullptr ? qmlEngine(parentScreen) : nullptr;
    if (engine == nullptr)
        throw VarnError(
            QStringLiteral("A message needs a screen of the user interface to show on"));
    QQmlComponent component(engine, QUrl(ShowAlert::POPUP_URL));
    // The "parent" property places the pop-up on the screen and is set during creation, so that
    // bindings find it from the start.
    QObject* view = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(parentScreen)}});
    if (view == nullptr)
        throw VarnError(QStringLiteral("The message pop-up could not be made: ") +
                        component.errorString());
    // Ownership is separate from the "parent" property: this makes the screen delete the view if
    // it goes first.
    view->setParent(parentScreen);
    // Connected by signal name because the view is known here only as a QObject.
    QObject::connect(view, SIGNAL(closed()), view, SLOT(deleteLater()));
    return view;
}

} // namespace

ShowAlert::ShowAlert() = default;

ShowAlert* ShowAlert::create(QQmlEngine*, QJSEngine*) {
    ShowAlert* alert = &instance();
    // Without this the QML engine would take the object as its own and delete the process-wide
    // instance along with itself.
    QJSEngine::setObjectOwnership(alert, QJSEngine::CppOwnership);
    return alert;
}

messagePopup* ShowAlert::display(const QString& message, QQuickItem* parentScreen,
                                 std::function<void()> followUp) {
    QObject* view = createPopupView(parentScreen);
    auto* popup = view->property("controller").value<messagePopup*>();
    popup->setMessageTxt(message);
    popup->setOkHandlerCallback(std::move(followUp));
    QMetaObject::invokeMethod(view, "open");
    return popup;
}

QObject* ShowAlert::display(const QString& message, QQuickItem* parentScreen,
                            const QJSValue& followUp) {
    std::function<void()> callback;
    // For undefined the callback stays empty. The function is captured by value, since it runs
    // long after this call has returned.
    if (followUp.isCallable())
        callback = [followUp]() mutable { followUp.call(); };
    // The std::function argument selects the other overload, so this does not call itself.
    return display(message, parentScreen, std::move(callback));
}

} // namespace varn::ui
