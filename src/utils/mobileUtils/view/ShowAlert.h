#pragma once

#include "platform/SingleInstance.h"

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace varn::ui {

class messagePopup;

// The alert service: the one way to show a message pop-up. One object per process, reached
// through instance() (QML sees the same object as the singleton ShowAlert, registered in
// VarnQmlTypes.h through create(): Qt 6.4 would construct a class with a default constructor
// itself, a second object, which the single-instance rule refuses); it holds no state.
class ShowAlert : public QObject, public SingleInstance<ShowAlert> {
    Q_OBJECT

public:
    // Where the message pop-up's QML file lives in the module's resources.
    static inline const QString POPUP_URL =
        QStringLiteral("qrc:/Varn/component/popup/messagePopup.qml");

    ShowAlert();
    static ShowAlert* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Opens a modal message pop-up centred over parentScreen showing message; followUp (may be
    // empty) runs when the user confirms. Returns the pop-up's controller, which lives until
    // the pop-up closes. Throws VarnError when parentScreen is not part of a QML scene.
    messagePopup* display(const QString& message, QQuickItem* parentScreen,
                          std::function<void()> followUp = {});
    // The same for QML; followUp is a function or undefined, and what it throws is ignored.
    Q_INVOKABLE QObject* display(const QString& message, QQuickItem* parentScreen,
                                 const QJSValue& followUp);
};

} // namespace varn::ui
