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

    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.round(Overlay.overlay.width / 2)
    height: Math.round(Overlay.overlay.height / 2)
    padding: 0
    // A dialog's style sets a top padding of its own.
    topPadding: 0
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

    // Everything scrolls once it does not fit the pop-up's half of the window with two lines of
    // the message (a large font scale on a phone): the message is never squeezed to a sliver
    // between the title and the buttons.
    contentItem: Flickable {
        id: body
        contentWidth: width
        contentHeight: column.height
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }

        ColumnLayout {
            id: column
            width: body.width
            height: Math.max(body.height, implicitHeight)
            spacing: 8

            // The title beside the close button while each of its words fits there; else the
            // close button stands above it (half a phone's width and a large font scale leave
            // little room).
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

            // The message takes the room left, at least two lines of it; it scrolls within.
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.minimumHeight: Math.min(messageLabel.implicitHeight,
                                               Math.ceil(messageMetrics.lineSpacing * 2.4))
                Layout.preferredHeight: Layout.minimumHeight
                clip: true
                contentHeight: messageLabel.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollIndicator.vertical: ScrollIndicator {
                    Accessible.ignored: true
                }

                Label {
                    id: messageLabel
                    objectName: "errorLogMessage"
                    width: parent.width
                    text: controller.message
                    font.pixelSize: VarnTheme.fontSize(15)
                    lineHeight: 1.15
                    wrapMode: Text.Wrap
                }
                FontMetrics {
                    id: messageMetrics
                    font: messageLabel.font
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
                    // Narrow margins and a caption a size down: half a phone's width leaves the
                    // captions little room.
                    leftPadding: 12
                    rightPadding: 12
                    font.pixelSize: VarnTheme.fontSize(14)
                    // Side by side the two take the same height.
                    lines: popup.landscape ? Math.max(linesFor(popup.buttonWidth),
                                                      declineButton.linesFor(popup.buttonWidth))
                                           : linesFor(popup.buttonWidth)
                    text: controller.sendLabel
                    highlighted: true
                    onClicked: controller.clickHandler(objectName)
                }
                VarnButton {
                    id: declineButton
                    objectName: "declineButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 12
                    rightPadding: 12
                    font.pixelSize: VarnTheme.fontSize(14)
                    lines: popup.landscape ? sendButton.lines : linesFor(popup.buttonWidth)
                    text: controller.declineLabel
                    flat: true
                    onClicked: controller.clickHandler(objectName)
                }
            }
        }
    }
}
