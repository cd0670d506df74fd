import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// An action-bar button that shows one of our icons (assets/, tinted with the bar's text colour),
// and with `captioned` its text under the icon, as a tab. Its text is what it does: a screen
// reader says it, and presses it through the accessibility press action, which Qt 6.4's controls
// ignore (a disabled one stays heard). A 48 by 48 unit touch target at least.
ToolButton {
    id: control

    property bool captioned: false

    display: captioned ? AbstractButton.TextUnderIcon : AbstractButton.IconOnly
    icon.width: 26
    icon.height: 26
    spacing: 2
    font.pixelSize: VarnTheme.fontSize(12)
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    leftPadding: captioned ? 10 : padding
    rightPadding: captioned ? 10 : padding
    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)

    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Qt 6.4 reports a disabled control as enabled: a screen reader hears that it cannot act.
    Accessible.description: control.enabled ? "" : Texts.UNAVAILABLE_LABEL
}
