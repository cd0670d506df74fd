#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn::analytics {
class OrvAnalyticsManager;
}

namespace varn::ui {

// The error-report pop-up's controller. ErrorLogPopup.qml draws it (the QML file takes the type
// name ErrorLogPopup, so the controller is registered as ErrorLogPopupController) and hands every
// click to clickHandler, which dispatches on the control's id:
//   sendButton     sends the stored report (OrvAnalyticsManager::allowSendingLog), then closes
//   declineButton  closes; nothing is sent
//   closeButton    the close control: closes; nothing is sent
// The texts are fixed; the pop-up never shows the error's kind or message.
class ErrorLogPopup : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ErrorLogPopupController)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString sendLabel READ sendLabel CONSTANT)
    Q_PROPERTY(QString declineLabel READ declineLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
public:
    static inline const QString SEND_BUTTON = QStringLiteral("sendButton");
    static inline const QString DECLINE_BUTTON = QStringLiteral("declineButton");
    static inline const QString CLOSE_BUTTON = QStringLiteral("closeButton");
    static inline const QString QML_URL =
        QStringLiteral("qrc:/Varn/component/popup/ErrorLogPopup.qml");

    explicit ErrorLogPopup(QObject* parent = nullptr);

    QString title() const;
    QString message() const;
    QString sendLabel() const;
    QString declineLabel() const;
    QString closeLabel() const;

    Q_INVOKABLE void clickHandler(const QString& id);

    // Opens a new pop-up, modal and centred over `anchor` (an item, or a window), for every
    // report the manager stores. Called once at start-up.
    static void attach(analytics::OrvAnalyticsManager& manager);
    // Creates and opens one pop-up over `anchor` with the anchor's QML engine; the pop-up deletes
    // itself once closed. Null (with a warning) when the anchor has no engine or item.
    static QObject* openOver(QObject* anchor);

signals:
    void closeRequested();
};

} // namespace varn::ui
