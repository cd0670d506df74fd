import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// The hint of a text field, for when it does not fit inside the field (a narrow field, a large
// font scale): then it stands under the field, whole, instead of being cut there. `fits` tells
// the field whether to show the hint as its placeholder. `fieldWidth` is the width the field is
// given, known before the layout places it: measured from the placed field, the hint would move
// the layout that places it.
Label {
    id: hint

    required property TextField field
    required property real fieldWidth
    property string hint

    readonly property bool fits:
        metrics.advanceWidth <= fieldWidth - field.leftPadding - field.rightPadding

    TextMetrics {
        id: metrics
        font: hint.field.font
        text: hint.hint
    }

    visible: !fits
    text: hint.hint
    wrapMode: Text.Wrap
    font.pixelSize: VarnTheme.fontSize(13)
    color: VarnTheme.secondaryText(Material.theme === Material.Dark)
}
