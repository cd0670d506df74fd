import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The error-report pop-up: half the window's width and height, modal, centred over the screen
// it was opened over (its parent). Fixed texts only. Every click goes to the controller.
Popup {
    id: popup

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: popup }
    objectName: "errorLogPopup"

    readonly property bool landscape: width > height

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.round(Overlay.overlay.width / 2)
    height: Math.round(Overlay.overlay.height / 2)
    padding: 0
    // The elevation shadow is a shader effect the software renderer cannot draw.
    Material.elevation: 0

    ErrorLogPopupController {
        id: controller
        onCloseRequested: popup.close()
    }

    background: Rectangle {
        radius: 12
        color: popup.Material.dialogColor
        border.color: popup.Material.dividerColor
    }

    contentItem: ColumnLayout {
        spacing: 8
        Accessible.role: Accessible.Dialog
        Accessible.name: controller.title

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.topMargin: 4
            spacing: 0

            Label {
                objectName: "errorLogTitle"
                Layout.fillWidth: true
                text: controller.title
                font.pixelSize: 17
                font.bold: true
                wrapMode: Text.Wrap
            }
            ToolButton {
                id: closeButton
                objectName: "closeButton"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                text: "\u2715"
                font.pixelSize: 18
                Accessible.name: controller.closeLabel
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: controller.clickHandler(objectName)
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            contentHeight: messageLabel.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            Label {
                id: messageLabel
                objectName: "errorLogMessage"
                width: parent.width
                text: controller.message
                font.pixelSize: 15
                lineHeight: 1.15
                wrapMode: Text.Wrap
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            columns: popup.landscape ? 2 : 1
            rowSpacing: 0
            columnSpacing: 8

            VarnButton {
                id: sendButton
                objectName: "sendButton"
                Layout.fillWidth: true
                text: controller.sendLabel
                highlighted: true
                onClicked: controller.clickHandler(objectName)
            }
            VarnButton {
                id: declineButton
                objectName: "declineButton"
                Layout.fillWidth: true
                text: controller.declineLabel
                flat: true
                onClicked: controller.clickHandler(objectName)
            }
        }
    }
}
