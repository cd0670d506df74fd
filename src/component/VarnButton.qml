import QtQuick
import QtQuick.Controls

// The button every screen uses. A screen reader hears its caption and can press it: Qt 6.4's
// controls ignore the accessibility press action, so it is wired to clicked() here, for enabled
// buttons only. Never smaller than a 48 by 48 unit touch target.
Button {
    id: control

    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()

    implicitWidth: Math.max(48, implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    font.pixelSize: 15
    font.capitalization: Font.MixedCase
}
