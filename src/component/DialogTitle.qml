import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Varn

// A dialog's title, in its header: wrapped at words, as wide as the dialog less its side margins.
// The width follows the dialog itself, not the header's slot, which the dialog sizes only after
// it has asked the header for its height: a title wrapped in that slot changed the height being
// asked for, and the dialog's height went round in a loop.
Item {
    id: header

    required property T.Popup dialog
    property alias text: label.text
    property alias titleObjectName: label.objectName
    // The designed size (at a font scale of 1), and bold rather than medium.
    property int size: 20
    property bool bold: false
    property int margin: 24

    implicitHeight: label.implicitHeight + margin

    Label {
        id: label
        x: header.margin
        y: header.margin
        width: Math.max(0, header.dialog.width - 2 * header.margin)
        wrapMode: Text.WordWrap
        font.pixelSize: VarnTheme.fontSize(header.size)
        font.weight: header.bold ? Font.Bold : Font.Medium
    }
}
