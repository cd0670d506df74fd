import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of the file browser: a folder or file mark and the entry's name. Expects the model
// roles "name" and "isFolder". A tap selects it and a double tap opens it; for the keyboard and
// a screen reader it is a Tab stop that is selected as it takes the focus and opened by Return,
// Enter or the accessibility press action (what a screen reader's double tap sends).
ItemDelegate {
    id: row

    required property int index
    required property string name
    required property bool isFolder

    // Open the entry: a folder is shown, a file goes to the viewer.
    signal activated()

    objectName: "fileRow_" + name
    height: 56
    text: name
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    onActiveFocusChanged: if (activeFocus) clicked()
    Keys.onReturnPressed: row.activated()
    Keys.onEnterPressed: row.activated()
    Accessible.onPressAction: if (enabled) row.activated()

    contentItem: RowLayout {
        spacing: 16

        EntryMark {
            folder: row.isFolder
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            text: row.name
            font.pixelSize: 16
            elide: Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
        }
    }
}
