/*
 * Supplies the error-report pop-up's fixed texts, turns its button ids into a send or a close
 * request, and opens a pop-up whenever the analytics manager signals for one.
 */
#include "component/popup/ErrorLogPopup.h"

#include "component/popup/PopupOpener.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "vo/orvaneVARNConstants.h"

namespace varn::ui {

using vo::orvaneVARNConstants;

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
    // Kept apart from the send test so that sendButton passes both: the report goes first, then
    // the close request; an unknown id does neither.
    if (id == SEND_BUTTON || id == DECLINE_BUTTON || id == CLOSE_BUTTON)
        emit closeRequested();
}

void ErrorLogPopup::attach(analytics::OrvAnalyticsManager& manager) {
    // With the manager as context the connection needs no controller object; calling attach twice
    // would open two pop-ups per signal.
    QObject::connect(&manager, &analytics::OrvAnalyticsManager::errorLogPopupRequested, &manager,
                     [](QObject* anchor) { openOver(anchor); });
}

QObject* ErrorLogPopup::openOver(QObject* anchor) {
    QObject* popup = makePopupOver(anchor, QML_URL, "error-report pop-up");
    // Invoked by name, since the pop-up is known here only as a QObject.
    if (popup)
        QMetaObject::invokeMethod(popup, "open");
    return popup;
}

} // namespace varn::ui
