import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// One row of the file browser: a folder or file mark and the entry's name. Expects the model
// roles "name" and "isFolder". A tap selects it and a double tap opens it; for the keyboard and
// a screen reader it is a Tab stop that is selected as it takes the focus and opened by Return,
// Enter or the accessibility press action (what a screen reader's double tap sends).
ItemDelegate {
    id: row

    required property int index
    required property string name
    required property bool isFolder
    required property string detail
    readonly property bool dark: Material.theme === Material.Dark

    // Open the entry: a folder is shown, a file goes to the viewer.
    signal activated()

    objectName: "fileRow_" + name
    height: 56
    text: name
    // Heard as its name, then what it is.
    Accessible.description: detail
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    onActiveFocusChanged: if (activeFocus) clicked()
    Keys.onReturnPressed: row.activated()
    Keys.onEnterPressed: row.activated()
    Accessible.onPressAction: if (enabled) row.activated()

    // The selected row stands out: a tinted band with the accent along its edge.
    background: Rectangle {
        color: row.highlighted ? VarnTheme.selection(row.dark)
             : row.down ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
        Rectangle {
            visible: row.highlighted
            width: 4
            height: parent.height
            color: row.Material.accent
        }
    }

    contentItem: RowLayout {
        spacing: 16

        EntryMark {
            folder: row.isFolder
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.name
                font.pixelSize: VarnTheme.fontSize(16)
                font.weight: row.highlighted ? Font.Medium : Font.Normal
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Label {
                objectName: "fileDetail_" + row.name
                visible: text !== ""
                text: row.detail
                font.pixelSize: VarnTheme.fontSize(13)
                color: VarnTheme.secondaryText(row.dark)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
