import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// Asks before an action that cannot be undone: a title, what will happen, and two buttons, the
// action (filled) and a way out. Modal; Escape and the way out close it without acting. Made
// over a screen (its parent), it is gone once closed.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: dialog }
    property string message
    property string confirmCaption
    property string cancelCaption: Texts.CANCEL_BTN_LABEL

    signal confirmed()

    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 400) : 320
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight
    modal: true
    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 8
    bottomPadding: 8

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }
    header: DialogTitle {
        dialog: dialog
        titleObjectName: "confirmTitle"
        text: dialog.title
    }
    // The message scrolls once the dialog reaches its greatest height. Its width is the
    // dialog's, never changed by the dialog's height: the height follows it.
    contentItem: Flickable {
        implicitHeight: confirmText.implicitHeight
        contentHeight: confirmText.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }
        Label {
            id: confirmText
            objectName: "confirmText"
            width: dialog.availableWidth
            text: dialog.message
            wrapMode: Text.Wrap
            font.pixelSize: VarnTheme.fontSize(16)
        }
    }
    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 0
        VarnButton {
            objectName: "confirmButton"
            text: dialog.confirmCaption
            highlighted: true
            onClicked: {
                dialog.confirmed()
                dialog.close()
            }
        }
        VarnButton {
            objectName: "cancelButton"
            text: dialog.cancelCaption
            flat: true
            onClicked: dialog.close()
        }
    }
    onClosed: destroy()
}
