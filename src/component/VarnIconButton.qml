import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// An action-bar button that shows one of our icons (assets/, tinted with the bar's text colour)
// and no caption. Its text is what it does: a screen reader says it, and presses it through the
// accessibility press action, which Qt 6.4's controls ignore (a disabled one stays heard). A 48 by 48 unit touch target.
ToolButton {
    id: control

    display: AbstractButton.IconOnly
    icon.width: 26
    icon.height: 26
    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)

    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Qt 6.4 reports a disabled control as enabled: a screen reader hears that it cannot act.
    Accessible.description: control.enabled ? "" : Texts.UNAVAILABLE_LABEL
}
