import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The queue progress screen: the queue's name, where the run is, one row per entry with its
// bar, and Pause, Resume, All Queues and Back. Every row is built, shown or not: each hands its
// entry to the queue processor when it is built (once per run: a screen built again for a run
// that goes on takes it up). Pause is offered while the run goes and may pause this entry;
// Resume only while paused; All Queues shows the list while the run goes on; Back ends the run.
Item {
    id: screen
    objectName: "processQueueScreen"
    required property Downloader view
    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 6 : 12
    // What each of two buttons side by side gets, known before the layout places them.
    // On a tablet the screen keeps a readable width, centred.
    readonly property real formWidth: Math.min(width - 32, landscape ? 960 : VarnTheme.contentWidth)
    readonly property real halfWidth: (formWidth - 8) / 2
    // Two buttons side by side take as many lines as the longer caption needs.
    readonly property int runLines: Math.max(pauseButton.linesFor(halfWidth),
                                             resumeButton.linesFor(halfWidth))
    readonly property int leaveLines: Math.max(listButton.linesFor(halfWidth),
                                               backButton.linesFor(halfWidth))

    ProcessQueue {
        id: controller
        Component.onCompleted: completeCreation()
    }
    property alias controller: controller

    function click(id) { controller.buttonClickHandlers(id) }

    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: screen.formWidth
        anchors.topMargin: screen.gap
        anchors.bottomMargin: screen.gap
        spacing: screen.gap

        // The name follows the heading on its line while it fits there, else on the next; a long
        // name takes a second line before it is cut.
        Flow {
            id: heading
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: Texts.PROCESS_QUEUE_HEADER_LABEL
                font.bold: true
            }
            Label {
                objectName: "queueName"
                width: Math.min(implicitWidth, heading.width)
                text: controller.queueName
                font.bold: true
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "countDisplay"
                text: controller.isDownloaded ? Texts.QUEUE_DONE_LABEL
                      : controller.running ? controller.countText : Texts.QUEUE_STOPPED_LABEL
                font.pixelSize: VarnTheme.fontSize(15)
                Layout.fillWidth: true
            }
            Label {
                objectName: "pausedDisplay"
                visible: controller.isPaused && controller.running
                text: Texts.QUEUE_PAUSED_LABEL
                color: Material.accent
                font.bold: true
            }
        }
        Label {
            objectName: "queueStatus"
            visible: text.length > 0
            text: controller.statusText
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: VarnTheme.secondaryText(Material.theme === Material.Dark)
            Layout.fillWidth: true
        }

        // The grid: a header row, then the rows.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                text: Texts.DG_URL_LABEL
                font.bold: true
                Layout.fillWidth: true
                Layout.preferredWidth: 3
            }
            Label {
                text: Texts.DG_PROGRESS_LABEL
                font.bold: true
                Layout.fillWidth: true
                Layout.preferredWidth: 2
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Material.dividerColor
        }
        Flickable {
            id: flick
            objectName: "dataGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.Table
            Accessible.name: Texts.PROCESS_QUEUE_HEADER_LABEL + controller.queueName
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: rows
                objectName: "downloaderPb"
                width: flick.width
                Repeater {
                    model: controller.entries
                    delegate: ProgressBarView { width: rows.width }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            VarnButton {
                id: pauseButton
                objectName: "pauseQueue"
                lines: screen.runLines
                text: Texts.PAUSE_QUEUE_BTN_LABEL
                enabled: controller.running && controller.pauseEnabled && !controller.isPaused
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: screen.click(objectName)
            }
            VarnButton {
                id: resumeButton
                objectName: "resumeQueue"
                lines: screen.runLines
                text: Texts.RESUME_QUEUE_BTN_LABEL
                highlighted: true
                enabled: controller.running && controller.isPaused
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: screen.click(objectName)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            // To the queue list while the run goes on ("Back" ends the run).
            VarnButton {
                id: listButton
                objectName: "showQueues"
                lines: screen.leaveLines
                text: Texts.QUEUE_LIST_BTN_LABEL
                flat: true
                enabled: controller.running
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: screen.click(objectName)
            }
            VarnButton {
                id: backButton
                objectName: "back"
                lines: screen.leaveLines
                text: Texts.BACK_BTN_LABEL
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: screen.click(objectName)
            }
        }
    }
}
