import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The file browser's header: its title over the name of the folder shown, with the folder's
// whole path below (shortened in the middle when it is long).
Rectangle {
    id: header

    property string title
    property string folder

    implicitHeight: column.implicitHeight + 32
    color: Material.primary

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4

        Label {
            objectName: "browseTitle"
            text: header.title
            font.pixelSize: 14
            font.capitalization: Font.AllUppercase
            font.letterSpacing: 1
            color: Material.foreground
            opacity: 0.8
            Layout.fillWidth: true
        }
        Label {
            objectName: "folderName"
            text: header.folder === "/" ? "/" : header.folder.substring(header.folder.lastIndexOf("/") + 1)
            font.pixelSize: 22
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "folderPath"
            text: header.folder
            font.pixelSize: 13
            opacity: 0.7
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
    }
}
