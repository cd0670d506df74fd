import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The entry grid of the queue screens: a header row over one row per queue entry, in two
// columns. The editor shows "Serial" and "URL", the queue list "URL" and "Success". The model
// is a QueueEntryModel (roles serial, url, success, date, failed, stateText); its objectName is
// the grid's. The list marks each entry done (a filled tick), failed in its last run (a red ring
// with "!", the reason below the URL) or not yet downloaded (an empty ring), and with
// `removable` offers to remove each entry (removeRequested; the controller asks first).
Rectangle {
    id: grid

    property alias model: rows.model
    property alias listObjectName: rows.objectName
    // true: Serial | URL (the editor); false: URL | Success (the queue list).
    property bool serialFirst: true
    // Said in the middle of the grid while it has no rows.
    property string emptyText: Texts.QUEUE_ENTRIES_EMPTY_MSG
    // Each row of the list has a remove button.
    property bool removable: false
    signal removeRequested(int row)
    readonly property color failColour: Material.theme === Material.Dark ? "#ffab91" : "#b3261e"
    readonly property int narrowWidth: 72
    readonly property string firstTitle: serialFirst ? Texts.DG_ID_LABEL : Texts.DG_URL_LABEL
    readonly property string secondTitle: serialFirst ? Texts.DG_URL_LABEL : Texts.DG_SUCCESS_LABEL

    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Material.dividerColor
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // The header row: the column captions.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 40
            color: Material.theme === Material.Dark ? "#263238" : "#eceff1"
            radius: 7

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12
                Label {
                    text: grid.firstTitle
                    font.bold: true
                    font.pixelSize: 14
                    Layout.preferredWidth: grid.serialFirst ? grid.narrowWidth - 12 : -1
                    Layout.fillWidth: !grid.serialFirst
                }
                Label {
                    text: grid.secondTitle
                    font.bold: true
                    font.pixelSize: 14
                    horizontalAlignment: grid.serialFirst || grid.removable ? Text.AlignLeft
                                                                            : Text.AlignHCenter
                    // In the list with remove buttons: over the marks and the buttons.
                    Layout.preferredWidth: grid.serialFirst ? -1
                                         : grid.removable ? 36 + 12 + 48 : grid.narrowWidth
                    Layout.fillWidth: grid.serialFirst
                }
            }
        }

        ListView {
            id: rows
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: grid.firstTitle + ", " + grid.secondTitle
            ScrollIndicator.vertical: ScrollIndicator {}
            // A new entry is shown: the editor's grid follows its last row.
            onCountChanged: if (grid.serialFirst) positionViewAtEnd()

            Label {
                objectName: rows.objectName + "Empty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: rows.count === 0 && grid.emptyText !== ""
                text: grid.emptyText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 15
                color: Material.secondaryTextColor
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property var serial
                required property string url
                required property bool success
                required property bool failed
                required property string stateText
                objectName: rows.objectName + "Row" + index

                width: ListView.view.width
                // The list's rows grow to a second line of why an entry failed.
                height: grid.serialFirst ? 48 : Math.max(56, rowLayout.implicitHeight + 14)
                color: index % 2 === 1 ? (Material.theme === Material.Dark ? "#1f2a2e" : "#f6f8f8")
                                       : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: grid.serialFirst ? row.serial + ", " + row.url
                                                  : row.url + ", " + row.stateText

                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12

                    Label {
                        visible: grid.serialFirst
                        text: row.serial
                        font.pixelSize: 15
                        opacity: 0.8
                        Layout.preferredWidth: grid.narrowWidth - 12
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: row.url
                            font.pixelSize: 15
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        // What the mark means, in words: read with the row's name.
                        Label {
                            objectName: rows.objectName + "State" + row.index
                            visible: !grid.serialFirst
                            text: row.stateText
                            color: row.failed ? grid.failColour : Material.secondaryTextColor
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                            Accessible.ignored: true
                        }
                    }
                    // Done: a filled circle with a tick; failed: a red ring with "!"; not yet
                    // downloaded: an empty ring.
                    Item {
                        visible: !grid.serialFirst
                        Layout.preferredWidth: grid.removable ? 36 : grid.narrowWidth
                        Layout.fillHeight: true
                        Rectangle {
                            objectName: rows.objectName + "Mark" + row.index
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            radius: 11
                            color: row.success ? Material.accent : "transparent"
                            border.width: 2
                            border.color: row.success ? Material.accent
                                        : row.failed ? grid.failColour : Material.hintTextColor
                            Label {
                                anchors.centerIn: parent
                                visible: row.success || row.failed
                                text: row.success ? "\u2713" : "!"
                                color: row.success ? "white" : grid.failColour
                                font.pixelSize: 14
                                font.bold: true
                            }
                        }
                    }
                    VarnButton {
                        objectName: rows.objectName + "Remove" + row.index
                        visible: grid.removable
                        text: "\u00d7"
                        flat: true
                        leftPadding: 0
                        rightPadding: 0
                        font.pixelSize: 22
                        Layout.preferredWidth: 48
                        Accessible.name: Texts.REMOVE_ENTRY_BTN_LABEL + " " + (row.index + 1) + ": "
                                         + row.url
                        onClicked: grid.removeRequested(row.index)
                    }
                }
            }
        }
    }
}
