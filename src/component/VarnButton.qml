import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Varn

// The button every screen uses: highlighted it is the screen's primary (filled) button, flat a
// secondary one, plain a tinted one. A screen reader hears its caption and can press it: Qt 6.4's
// controls ignore the accessibility press action, so it is wired to clicked() here, for enabled
// buttons only; a disabled one stays in the tree, heard as unavailable. Never smaller than a 48
// by 48 unit touch target.
//
// The background is a rounded shape without the elevation shadow: the shadow is a shader effect,
// and where none can run (the software renderer) Material's own background disappears with it.
// Without the shadow, Material's grey for an enabled button is all but the grey of a disabled
// one, so an enabled plain button is tinted with the accent instead, and a flat one shows its
// caption in the accent: what can be pressed looks so.
Button {
    id: control

    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Qt 6.4 reports a disabled control as enabled: a screen reader hears that it cannot act.
    Accessible.description: control.enabled ? "" : Texts.UNAVAILABLE_LABEL

    // How many lines the caption may take. The height follows this number, never the caption's
    // wrapping: a height that followed the width it is given would send a layout round in
    // circles. A screen whose buttons are too narrow for their captions asks for two.
    property int lines: 1

    // The lines its caption needs in `width` (its own width, where no layout sets it, or the
    // share a layout gives it): 1, or 2 when it does not fit one.
    function linesFor(width) {
        return caption.advanceWidth <= width - leftPadding - rightPadding ? 1 : 2
    }

    implicitWidth: Math.max(48, implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitBackgroundHeight + topInset + bottomInset,
                             Math.ceil(captionMetrics.lineSpacing * lines) + 2 + topPadding + bottomPadding)
    topInset: 4
    bottomInset: 4
    leftPadding: 20
    rightPadding: 20
    font.pixelSize: VarnTheme.fontSize(15)
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase

    FontMetrics {
        id: captionMetrics
        font: control.font
    }
    TextMetrics {
        id: caption
        font: control.font
        text: control.text
    }

    contentItem: Label {
        text: control.text
        font: control.font
        wrapMode: Text.WordWrap
        maximumLineCount: control.lines
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? control.Material.hintTextColor
             : control.flat ? control.Material.accent
             : control.highlighted ? VarnTheme.filledText
             : control.Material.foreground
        // The button is what a screen reader hears, by its caption.
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: height / 2
        readonly property color accent: control.Material.accent
        color: control.flat && !control.highlighted ? "transparent"
             : !control.enabled ? control.Material.buttonDisabledColor
             : control.highlighted ? VarnTheme.filled
             : Qt.rgba(accent.r, accent.g, accent.b, 0.18)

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
