import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The entry grid of the queue screens: a header row over one row per queue entry, in two
// columns. The editor shows "Serial" and "URL", the queue list "URL" and "Success"; the URL
// column shows the file each URL names above the URL (EntryTitle). The model is a
// QueueEntryModel (roles serial, url, name, success, date, failed, stateText); its objectName is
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
    // The narrow column holds its heading (and a serial number) at any font scale.
    readonly property int narrowWidth: Math.max(72, Math.ceil(narrowHeading.advanceWidth) + 24)
    readonly property string firstTitle: serialFirst ? Texts.DG_ID_LABEL : Texts.DG_URL_LABEL
    readonly property string secondTitle: serialFirst ? Texts.DG_URL_LABEL : Texts.DG_SUCCESS_LABEL

    TextMetrics {
        id: narrowHeading
        text: grid.serialFirst ? Texts.DG_ID_LABEL : Texts.DG_SUCCESS_LABEL
        font.bold: true
        font.pixelSize: VarnTheme.fontSize(14)
    }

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
                    font.pixelSize: VarnTheme.fontSize(14)
                    Layout.preferredWidth: grid.serialFirst ? grid.narrowWidth - 12 : -1
                    Layout.fillWidth: !grid.serialFirst
                }
                Label {
                    text: grid.secondTitle
                    font.bold: true
                    font.pixelSize: VarnTheme.fontSize(14)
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
                font.pixelSize: VarnTheme.fontSize(15)
                color: VarnTheme.secondaryText(Material.theme === Material.Dark)
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property var serial
                required property string url
                required property string name
                required property bool success
                required property bool failed
                required property string stateText
                objectName: rows.objectName + "Row" + index

                width: ListView.view.width
                // Each row grows with its name, its URL and why an entry failed.
                height: Math.max(56, rowLayout.implicitHeight + 14)
                color: index % 2 === 1 ? (Material.theme === Material.Dark ? "#1f2a2e" : "#f6f8f8")
                                       : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: grid.serialFirst ? row.serial + ", " + row.name + ", " + row.url
                                                  : row.name + ", " + row.url + ", " + row.stateText

                // Not filling the row: the row's height follows this layout's.
                RowLayout {
                    id: rowLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12

                    Label {
                        visible: grid.serialFirst
                        text: row.serial
                        font.pixelSize: VarnTheme.fontSize(15)
                        opacity: 0.8
                        Layout.preferredWidth: grid.narrowWidth - 12
                    }
                    // A column, not a layout: see EntryTitle.
                    Column {
                        id: entryText
                        Layout.fillWidth: true
                        spacing: 0
                        EntryTitle {
                            width: entryText.width
                            name: row.name
                            url: row.url
                            heard: false
                        }
                        // What the mark means, in words: read with the row's name.
                        Label {
                            objectName: rows.objectName + "State" + row.index
                            visible: !grid.serialFirst
                            text: row.stateText
                            color: row.failed ? grid.failColour : VarnTheme.secondaryText(Material.theme === Material.Dark)
                            font.pixelSize: VarnTheme.fontSize(12)
                            width: entryText.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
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
                            // The filled colour holds the white tick at 5.3 to 1 in both themes.
                            color: row.success ? VarnTheme.filled : "transparent"
                            border.width: 2
                            border.color: row.success ? VarnTheme.filled
                                        : row.failed ? grid.failColour : Material.hintTextColor
                            Label {
                                anchors.centerIn: parent
                                visible: row.success || row.failed
                                text: row.success ? "\u2713" : "!"
                                color: row.success ? "white" : grid.failColour
                                font.pixelSize: VarnTheme.fontSize(14)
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
                        font.pixelSize: VarnTheme.fontSize(22)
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
