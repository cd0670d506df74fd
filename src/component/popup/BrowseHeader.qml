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
    // Landscape leaves little height: the path line gives way to the list.
    property bool compact: false

    implicitHeight: column.implicitHeight + (compact ? 24 : 32)
    color: Material.primary
    // Light text on the primary colour, whatever the system's theme.
    Material.theme: Material.Dark

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: header.compact ? 12 : 16
        spacing: 4

        Label {
            objectName: "browseTitle"
            text: header.title
            font.pixelSize: 14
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
            visible: !header.compact
            text: header.folder
            font.pixelSize: 13
            opacity: 0.7
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
    }
}
