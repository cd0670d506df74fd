import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The error-report pop-up: half the window's width and height, modal, centred over the screen
// it was opened over (its parent). Fixed texts only. Every click goes to the controller.
Dialog {
    id: popup

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: popup }
    objectName: "errorLogPopup"
    // A screen reader names the dialog by its title; the title row shows it.
    title: controller.title
    header: null

    readonly property bool landscape: width > height
    // What each button gets: the width less the margins, halved sideways (two columns).
    readonly property real buttonWidth: landscape ? (width - 24 - 8) / 2 : width - 24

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

        // The title beside the close button while each of its words fits there; else the close
        // button stands above it (half a phone's width and a large font scale leave little room).
        GridLayout {
            id: titleRow
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.topMargin: 4
            columns: titleFits ? 2 : 1
            columnSpacing: 0
            rowSpacing: 0

            readonly property bool titleFits: {
                const room = popup.width - 12 - 48
                // Read, so that the binding follows the font.
                const size = titleMetrics.font.pixelSize
                return size > 0 && controller.title.split(" ").every(
                           w => titleMetrics.advanceWidth(w) <= room)
            }
            FontMetrics {
                id: titleMetrics
                font: titleLabel.font
            }

            ToolButton {
                id: closeButton
                objectName: "closeButton"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                text: "\u2715"
                font.pixelSize: VarnTheme.fontSize(18)
                Accessible.name: controller.closeLabel
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: controller.clickHandler(objectName)
                Layout.row: 0
                Layout.column: titleRow.titleFits ? 1 : 0
                Layout.alignment: Qt.AlignRight | Qt.AlignTop
            }
            Label {
                id: titleLabel
                objectName: "errorLogTitle"
                Layout.fillWidth: true
                Layout.row: titleRow.titleFits ? 0 : 1
                Layout.column: 0
                Layout.rightMargin: titleRow.titleFits ? 0 : 12
                text: controller.title
                font.pixelSize: VarnTheme.fontSize(15)
                font.bold: true
                wrapMode: Text.Wrap
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            clip: true
            contentHeight: messageLabel.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            Label {
                id: messageLabel
                objectName: "errorLogMessage"
                width: parent.width
                text: controller.message
                font.pixelSize: VarnTheme.fontSize(15)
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
                Layout.preferredWidth: 1
                lines: Math.max(linesFor(popup.buttonWidth), declineButton.linesFor(popup.buttonWidth))
                text: controller.sendLabel
                highlighted: true
                onClicked: controller.clickHandler(objectName)
            }
            VarnButton {
                id: declineButton
                objectName: "declineButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                lines: sendButton.lines
                text: controller.declineLabel
                flat: true
                onClicked: controller.clickHandler(objectName)
            }
        }
    }
}
