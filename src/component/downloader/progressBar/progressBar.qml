import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// One row of the queue progress grid: the entry's URL (and why it failed), and in the progress
// column its bar with the percentage, speed and time left below. The row controller decides
// everything; this draws it.
Item {
    id: row
    objectName: "progressBarRow" + index
    required property int index
    implicitHeight: layout.implicitHeight + 16
    readonly property color failColour: Material.theme === Material.Dark ? "#ffab91" : "#b3261e"

    ProgressBarRow {
        id: renderer
        rowIndex: row.index
        Component.onCompleted: startDownload()
        Component.onDestruction: discard()
    }

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            spacing: 2
            Label {
                text: renderer.url
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Label {
                objectName: "rowStatus" + row.index
                visible: text.length > 0
                text: renderer.statusText
                color: renderer.failed ? row.failColour : Material.secondaryTextColor
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            spacing: 2
            Item {
                objectName: "progressContainer"
                Layout.fillWidth: true
                implicitHeight: 20

                Rectangle {
                    id: track
                    objectName: "track"
                    anchors.fill: parent
                    radius: 5
                    color: Material.theme === Material.Dark ? "#2c3a3d" : "#dce8e6"
                    onWidthChanged: renderer.trackWidth = width
                    Component.onCompleted: renderer.trackWidth = width
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: Texts.DG_PROGRESS_LABEL + " " + (index + 1)
                    Accessible.description: renderer.failed ? renderer.statusText
                                            : renderer.detailText !== "" ? renderer.detailText
                                            : Texts.ENTRY_WAITING_LABEL

                    Rectangle {
                        id: bar
                        objectName: "bar"
                        height: parent.height
                        radius: 5
                        width: Math.min(renderer.barWidth, track.width)
                        color: renderer.failed ? row.failColour : Material.accent
                    }
                }
            }
            // The percentage, speed and time left while bytes flow.
            Label {
                objectName: "rowDetail" + row.index
                visible: text.length > 0
                text: renderer.detailText
                font.pixelSize: 12
                color: Material.secondaryTextColor
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }
    }
}
