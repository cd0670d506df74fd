#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace varn::ui {

// The controller of the message pop-up: a message, one confirmation button and an optional
// follow-up operation. Confirming runs the follow-up (whatever it throws is swallowed) and then
// asks the view to close; the pop-up has no other way to close.
class messagePopup : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MessagePopup)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString okCaption READ okCaption CONSTANT)
    Q_PROPERTY(QString messageTxt READ messageTxt WRITE setMessageTxt NOTIFY messageTxtChanged)

public:
    static inline const QString OK_BUTTON = QStringLiteral("okButton");

    explicit messagePopup(QObject* parent = nullptr);

    QString title() const;
    QString okCaption() const;
    QString messageTxt() const { return m_messageTxt; }
    void setMessageTxt(const QString& text);

    // Run when the user confirms; an empty function means there is nothing to run.
    void setOkHandlerCallback(std::function<void()> callback);
    bool hasOkHandlerCallback() const { return static_cast<bool>(m_OkHandlerCallback); }

    // The view's one click handler: objectName names the control that was clicked.
    Q_INVOKABLE void click(const QString& objectName);
    void confirm();

signals:
    void messageTxtChanged();
    void closeRequested();

private:
    QString m_messageTxt;
    std::function<void()> m_OkHandlerCallback;
};

} // namespace varn::ui
