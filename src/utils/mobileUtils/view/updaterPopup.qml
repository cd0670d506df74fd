import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The update pop-up: modal, centred over the screen it was opened over (its parent), one
// sub-screen per view state of the controller. Every click goes to the controller; closing
// the pop-up by any control tells the controller, which stops a running download.
Popup {
    id: popup

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: popup }
    objectName: "updaterPopup"

    property alias controller: controller
    readonly property bool landscape: parent ? parent.width > parent.height : false

    modal: true

    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: parent ? Math.max(parent.width / 2, Math.min(parent.width - 32, 400)) : 360
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    padding: 0
    // The elevation shadow is a shader effect the software renderer cannot draw.
    Material.elevation: 0

    UpdaterPopupController {
        id: controller
        onCloseRequested: popup.close()
    }

    onClosed: controller.removed()

    background: Rectangle {
        radius: 16
        color: popup.Material.dialogColor
        border.color: popup.Material.dividerColor
    }

    // Its content scrolls once the pop-up reaches its greatest height (sideways, at a large font
    // scale), rather than being cut at the bottom.
    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 4
            Accessible.role: Accessible.Dialog
            Accessible.name: controller.title

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.topMargin: 8
                Layout.rightMargin: 4
                spacing: 0

                Label {
                    objectName: "updaterTitle"
                    Layout.fillWidth: true
                    text: controller.title
                    font.pixelSize: VarnTheme.fontSize(18)
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                ToolButton {
                    id: closeButton
                    objectName: "closeButton"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    text: "\u2715"
                    font.pixelSize: VarnTheme.fontSize(18)
                    Accessible.name: Texts.UPDATE_CLOSE_BTN_LABEL
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: controller.clickHandler(objectName)
                }
            }

            StackLayout {
                id: states
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 12
                currentIndex: controller.viewState === "getUpdate" ? 1
                            : controller.viewState === "launchUpdate" ? 2 : 0

                // askUpdate: the invitation.
                ColumnLayout {
                    objectName: "askUpdateState"
                    spacing: 12

                    TextArea {
                        id: updateDescription
                        objectName: "updateDescription"
                        Layout.fillWidth: true
                        text: controller.updateDescription
                        readOnly: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: VarnTheme.fontSize(16)
                        padding: 0
                        background: null
                        Accessible.name: text
                    }

                    GridLayout {
                        Layout.fillWidth: true
                        columns: popup.landscape ? 2 : 1
                        rowSpacing: 0
                        columnSpacing: 8

                        VarnButton {
                            id: downloadButton
                            objectName: "downloadButton"
                            Layout.fillWidth: true
                            text: Texts.UPDATE_DOWNLOAD_BTN_LABEL
                            highlighted: true
                            onClicked: controller.clickHandler(objectName)
                        }
                        VarnButton {
                            id: laterButton
                            objectName: "laterButton"
                            Layout.fillWidth: true
                            text: Texts.UPDATE_LATER_BTN_LABEL
                            flat: true
                            onClicked: controller.clickHandler(objectName)
                        }
                    }
                }

                // getUpdate: the package download.
                ColumnLayout {
                    objectName: "getUpdateState"
                    spacing: 10

                    TextArea {
                        id: getUpdateTxt
                        objectName: "getUpdateTxt"
                        Layout.fillWidth: true
                        text: controller.getUpdateTxt
                        readOnly: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: VarnTheme.fontSize(15)
                        padding: 0
                        background: null
                        Accessible.name: text
                    }

                    RowLayout {
                        id: progressContainer
                        objectName: "progressContainer"
                        Layout.fillWidth: true
                        spacing: 12

                        Rectangle {
                            id: track
                            objectName: "track"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 25
                            radius: 6
                            clip: true
                            color: popup.Material.dividerColor
                            onWidthChanged: controller.trackWidth = width
                            Component.onCompleted: controller.trackWidth = width

                            Rectangle {
                                id: bar
                                objectName: "bar"
                                height: 25
                                width: Math.min(controller.barWidth, track.width)
                                radius: 6
                                color: popup.Material.accent
                            }
                        }
                        Label {
                            id: perDisplay
                            objectName: "perDisplay"
                            text: controller.perDisplay
                            font.pixelSize: VarnTheme.fontSize(16)
                            font.bold: true
                            Layout.minimumWidth: 52
                            horizontalAlignment: Text.AlignRight
                        }
                    }

                    Label {
                        objectName: "rateText"
                        Layout.fillWidth: true
                        text: controller.rateText
                        visible: text.length > 0
                        font.pixelSize: VarnTheme.fontSize(13)
                        color: VarnTheme.secondaryText(popup.Material.theme === Material.Dark)
                    }

                    GridLayout {
                        Layout.fillWidth: true
                        columns: popup.landscape ? 2 : 1
                        rowSpacing: 0
                        columnSpacing: 8

                        VarnButton {
                            id: launchButton
                            objectName: "launchButton"
                            Layout.fillWidth: true
                            text: Texts.UPDATE_LAUNCH_BTN_LABEL
                            highlighted: true
                            enabled: controller.isDownloaded
                            onClicked: controller.clickHandler(objectName)
                        }
                        VarnButton {
                            id: getCloseButton
                            objectName: "getCloseButton"
                            Layout.fillWidth: true
                            text: Texts.UPDATE_CLOSE_BTN_LABEL
                            flat: true
                            onClicked: controller.clickHandler(objectName)
                        }
                    }
                }

                // launchUpdate: the moment before the app exits.
                ColumnLayout {
                    objectName: "launchUpdateState"
                    spacing: 12

                    Label {
                        objectName: "launchText"
                        Layout.fillWidth: true
                        text: controller.getUpdateTxt
                        wrapMode: Text.Wrap
                        font.pixelSize: VarnTheme.fontSize(15)
                    }
                    VarnButton {
                        id: installButton
                        objectName: "installButton"
                        Layout.alignment: Qt.AlignRight
                        text: Texts.UPDATE_INSTALL_BTN_LABEL
                        highlighted: true
                        onClicked: controller.clickHandler(objectName)
                    }
                }
            }
        }
    }
}
