/*
 * Turns button names into navigation signals and picks the start button's caption from the
 * orientation, the one piece of state held here.
 */
#include "component/Home.h"

#include "platform/NotifyingProperty.h"
#include "vo/orvaneVARNConstants.h"

namespace varn::ui {

using Texts = vo::orvaneVARNConstants;

Home::Home(QObject* parent) : QObject(parent) {}

void Home::setLandscape(bool landscape) {
    platform::assignProperty(this, m_landscape, landscape, &Home::landscapeChanged);
}

QString Home::continueCaption() const {
    // Depends on m_landscape alone, which is why the caption property can share landscapeChanged
    // instead of having a signal of its own.
    return m_landscape ? Texts::START_BTN_LABEL : Texts::CONTINUE_BTN_LABEL;
}

void Home::buttonClickHandlers(const QString& id) {
    if (id == CONTINUE_BUTTON || id == DOWNLOAD_BUTTON)
        emit downloadRequested();
    else if (id == HISTORY_BUTTON)
        emit historyRequested();
}

} // namespace varn::ui
