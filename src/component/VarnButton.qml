import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// The button every screen uses. A screen reader hears its caption and can press it: Qt 6.4's
// controls ignore the accessibility press action, so it is wired to clicked() here, for enabled
// buttons only. Never smaller than a 48 by 48 unit touch target.
//
// The background is Material's colours on a rounded shape without the elevation shadow: the
// shadow is a shader effect, and where none can run (the software renderer) Material's own
// background disappears with it.
Button {
    id: control

    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Qt 6.4 announces a disabled button as enabled; one that cannot act is left out instead.
    Accessible.ignored: !control.enabled

    implicitWidth: Math.max(48, implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 4
    bottomInset: 4
    leftPadding: 20
    rightPadding: 20
    font.pixelSize: 15
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: height / 2
        color: !control.enabled ? control.Material.buttonDisabledColor
             : control.highlighted ? control.Material.highlightedButtonColor
             : control.Material.buttonColor

        Ripple {
            clipRadius: parent.radius
            width: parent.width
            height: parent.height
            pressed: control.pressed
            anchor: control
            active: enabled && (control.down || control.visualFocus || control.hovered)
            color: control.flat && control.highlighted ? control.Material.highlightedRippleColor
                                                       : control.Material.rippleColor
        }
    }
}
