#include "component/popup/messagePopup.h"

#include "platform/NotifyingProperty.h"
#include "vo/orvaneVARNConstants.h"

#include <QLoggingCategory>

namespace varn::ui {

Q_LOGGING_CATEGORY(messagePopupLog, "messagePopup")

using vo::orvaneVARNConstants;

messagePopup::messagePopup(QObject* parent) : QObject(parent) {}

QString messagePopup::title() const {
    return orvaneVARNConstants::MESSAGE_POPUP_TITLE;
}

QString messagePopup::okCaption() const {
    return orvaneVARNConstants::OK_BTN_LABEL;
}

// Shown as given, letter for letter: the launch messages begin with a blank of their own.
void messagePopup::setMessageTxt(const QString& text) {
    platform::assignProperty(this, m_messageTxt, text, &messagePopup::messageTxtChanged);
}

void messagePopup::setOkHandlerCallback(std::function<void()> callback) {
    m_OkHandlerCallback = std::move(callback);
}

void messagePopup::click(const QString& objectName) {
    if (objectName == OK_BUTTON)
        confirm();
}

void messagePopup::confirm() {
    // The follow-up belongs to the caller; its failure must neither reach the event loop nor
    // keep the pop-up open.
    if (m_OkHandlerCallback) {
        try {
            m_OkHandlerCallback();
        } catch (const std::exception& e) {
            qCWarning(messagePopupLog) << "follow-up failed:" << e.what();
        } catch (...) {
            qCWarning(messagePopupLog) << "follow-up failed";
        }
    }
    emit closeRequested();
}

} // namespace varn::ui
