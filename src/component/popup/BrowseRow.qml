import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of the file browser: a folder or file mark and the entry's name. Expects the model
// roles "name" and "isFolder".
ItemDelegate {
    id: row

    required property int index
    required property string name
    required property bool isFolder

    objectName: "fileRow_" + name
    height: 56
    text: name
    Accessible.onPressAction: if (enabled) clicked()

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
