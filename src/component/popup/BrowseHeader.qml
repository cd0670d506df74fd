import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The file browser's header: its title over the name of the folder shown, with the folder's
// whole path below (shortened in the middle when it is long).
Rectangle {
    id: header

    property string title
    property string folder
    // Landscape leaves little height: the path line gives way to the list.
    property bool compact: false

    implicitHeight: column.implicitHeight + (compact ? 24 : 32)
    color: VarnTheme.bar
    // Light text on the bar colour, whatever the system's theme; opaque, so that each line keeps
    // its contrast (4.5 to 1 and more) on the bar.
    Material.theme: Material.Dark
    Material.foreground: VarnTheme.barText

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: header.compact ? 12 : 16
        spacing: 4

        Label {
            objectName: "browseTitle"
            text: header.title
            font.pixelSize: VarnTheme.fontSize(14)
            font.weight: Font.Medium
            Layout.fillWidth: true
        }
        Label {
            objectName: "folderName"
            text: header.folder === "/" ? "/" : header.folder.substring(header.folder.lastIndexOf("/") + 1)
            font.pixelSize: VarnTheme.fontSize(22)
            // A long folder name takes a second line before it is cut.
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "folderPath"
            visible: !header.compact
            text: header.folder
            font.pixelSize: VarnTheme.fontSize(13)
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
    }
}
