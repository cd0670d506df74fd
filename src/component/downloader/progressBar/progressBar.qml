import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// One row of the queue progress grid: the entry's file and URL (and why it failed), and in the
// progress column its bar with the percentage, speed and time left below. The row controller
// decides everything; this draws it.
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

    // Placed by hand, not by a layout: each text's height is its own, so a wrapped line is never
    // cut to a height given before it wrapped. Three fifths for the entry, two for its progress.
    Item {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: Math.max(entry.implicitHeight, progress.implicitHeight)
        readonly property real entryWidth: Math.round((width - 12) * 3 / 5)

        Column {
            id: entry
            width: layout.entryWidth
            spacing: 2
            EntryTitle {
                width: entry.width
                name: renderer.name
                url: renderer.url
            }
            Label {
                objectName: "rowStatus" + row.index
                width: entry.width
                visible: text.length > 0
                text: renderer.statusText
                color: renderer.failed ? row.failColour
                                       : VarnTheme.secondaryText(Material.theme === Material.Dark)
                font.pixelSize: VarnTheme.fontSize(12)
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }
        Column {
            id: progress
            x: layout.entryWidth + 12
            width: layout.width - x
            spacing: 2
            Item {
                objectName: "progressContainer"
                width: progress.width
                height: 20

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
                width: progress.width
                visible: text.length > 0
                text: renderer.detailText
                font.pixelSize: VarnTheme.fontSize(12)
                color: VarnTheme.secondaryText(Material.theme === Material.Dark)
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
