import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The queue list: a wheel of the stored queues with the selected one's URL count beside it, the
// selected queue's entries below, and Process, Remove and Back. It holds no logic: the wheel
// tells the controller which queue the user picked, and every click goes to its click handler
// by the control's objectName. Sideways the wheel and the buttons sit on the left and the grid
// on the right.
Item {
    id: screen
    objectName: "viewQueue"
    property alias controller: controller
    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 6 : 10
    // The width of the wheel's column, known before the layout places it.
    // On a tablet the screen keeps a readable width, centred.
    readonly property real formWidth: Math.min(width - 32, landscape ? 960 : VarnTheme.contentWidth)
    readonly property real columnWidth: landscape ? (formWidth - 20) / 2 : formWidth

    ViewQueue {
        id: controller
        onAlertRequested: (message) => ShowAlert.display(message, screen, undefined)
        onConfirmationRequested: (title, message, caption) => {
            const dialog = confirmComponent.createObject(screen, {
                title: title, message: message, confirmCaption: caption })
            dialog.answered.connect(screen.click)
            dialog.open()
        }
    }

    function click(id) { controller.buttonClickHandlers(id) }

    // Each return to the list reads the store again and shows the selected queue afresh (a run
    // may have marked entries), or the running queue's progress screen: once the switch to the
    // list is over, as it may switch again. Entering is the view's state turning to the list,
    // not the list becoming visible: a modal pop-up hides and shows the screens behind it.
    property bool current: false
    onCurrentChanged: if (current) Qt.callLater(screen.enter)
    function enter() { if (current) controller.entered() }

    Component {
        id: confirmComponent
        QueueConfirm {}
    }

    GridLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: screen.formWidth
        anchors.topMargin: screen.gap
        anchors.bottomMargin: screen.gap
        columns: screen.landscape ? 2 : 1
        columnSpacing: 20
        rowSpacing: screen.gap

        // The wheel and the buttons scroll where the window is too short for them (sideways, at
        // a large font scale).
        Flickable {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: picker.implicitHeight
            Layout.fillHeight: screen.landscape
            contentWidth: width
            contentHeight: picker.implicitHeight
            interactive: contentHeight > height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: picker
                width: parent.width
                spacing: screen.gap

                Label {
                    text: Texts.VIEW_QUEUE_HEADER_LABEL
                    font.bold: true
                    font.pixelSize: VarnTheme.fontSize(16)
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: Texts.SELECT_QUEUE_PROMPT_LABEL
                            font.pixelSize: VarnTheme.fontSize(13)
                            opacity: 0.75
                        }
                        // The wheel: three names in view, the selected one in the middle band.
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: wheel.implicitHeight
                            radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: Material.dividerColor

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: wheel.height / wheel.visibleItemCount
                                color: Material.accent
                                opacity: 0.15
                                visible: controller.hasQueues
                            }
                            Label {
                                objectName: "noQueues"
                                anchors.centerIn: parent
                                width: parent.width - 24
                                visible: !controller.hasQueues
                                text: Texts.QUEUE_LIST_EMPTY_MSG
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                font.pixelSize: VarnTheme.fontSize(15)
                                color: VarnTheme.secondaryText(Material.theme === Material.Dark)
                            }
                            Tumbler {
                                id: wheel
                                objectName: "dwnList"
                                anchors.fill: parent
                                implicitHeight: screen.landscape ? 108 : 144
                                visibleItemCount: 3
                                wrap: false
                                model: controller.queues
                                currentIndex: controller.currentIndex
                                onCurrentIndexChanged: if (currentIndex !== controller.currentIndex
                                                           && currentIndex >= 0)
                                                           controller.currentIndex = currentIndex
                                Accessible.role: Accessible.List
                                Accessible.name: Texts.SELECT_QUEUE_PROMPT_LABEL

                                delegate: Label {
                                    id: wheelItem
                                    required property int index
                                    required property string queue_name
                                    objectName: "queueItem" + index
                                    text: queue_name
                                    // A screen reader picks a queue by pressing its name.
                                    Accessible.role: Accessible.ListItem
                                    Accessible.name: queue_name
                                    Accessible.selected: index === wheel.currentIndex
                                    Accessible.onPressAction: wheel.currentIndex = wheelItem.index
                                    font.pixelSize: VarnTheme.fontSize(16)
                                    font.bold: Tumbler.displacement > -0.5 && Tumbler.displacement < 0.5
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    leftPadding: 8
                                    rightPadding: 8
                                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 8
                        spacing: 0
                        Label {
                            text: Texts.COUNT_LABEL
                            font.pixelSize: VarnTheme.fontSize(13)
                            opacity: 0.75
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            objectName: "queueCount"
                            text: controller.selectedCount
                            font.pixelSize: VarnTheme.fontSize(28)
                            font.bold: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                }

                VarnButton {
                    objectName: "processQueueBtn"
                    text: controller.processCaption
                    highlighted: true
                    enabled: controller.hasQueues
                    Layout.fillWidth: true
                    onClicked: screen.click(objectName)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    VarnButton {
                        objectName: "removeQueue"
                        text: Texts.REMOVE_QUEUE_BTN_LABEL
                        enabled: controller.hasQueues
                        lines: linesFor(screen.columnWidth - 10 - Math.max(88, backButton.implicitWidth))
                        Layout.fillWidth: true
                        leftPadding: 8
                        rightPadding: 8
                        font.pixelSize: VarnTheme.fontSize(screen.landscape ? 13 : 15)
                        onClicked: screen.click(objectName)
                    }
                    VarnButton {
                        id: backButton
                        objectName: "back"
                        text: Texts.BACK_BTN_LABEL
                        flat: true
                        Layout.minimumWidth: 88
                        onClicked: screen.click(objectName)
                    }
                }
            }
        }

        QueueEntryGrid {
            listObjectName: "dataGrid"
            model: controller.queueDataProvider
            serialFirst: false
            removable: true
            onRemoveRequested: (row) => controller.askRemoveEntry(row)
            // No queue chosen means no entries: the wheel says why.
            emptyText: controller.hasQueues ? Texts.QUEUE_ENTRIES_EMPTY_MSG : ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.minimumHeight: 120
        }
    }
}
