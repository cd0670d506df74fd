import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The queue list's question before it removes something: a title, what will happen, and the
// buttons that do it ("confirmRemoval") or change nothing ("cancelRemoval", also Escape). Modal,
// so nothing behind it takes a tap while it asks; it goes once answered. The answer goes to
// `answered` by the button's objectName.
Dialog {
    id: dialog
    objectName: "queueConfirm"

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: dialog }
    property string message
    property string confirmCaption
    signal answered(string id)

    modal: true

    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    height: Overlay.overlay ? Math.min(implicitHeight, Overlay.overlay.height - 48) : implicitHeight
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 16
    bottomPadding: 12
    enter: null
    exit: null

    property bool done: false
    function answer(id) {
        if (done)
            return
        done = true
        answered(id)
        close()
    }
    // Escape, or anything else that closes it unanswered, is a no.
    onClosed: {
        answer("cancelRemoval")
        destroy()
    }

    // Flat with rounded corners: the software renderer of headless runs drops the shadow.
    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }
    header: DialogTitle {
        dialog: dialog
        titleObjectName: "queueConfirmTitle"
        text: dialog.title
        bold: true
    }

    // A screen reader enters the dialog by its title and reads the title and the message as
    // texts. The message scrolls once the dialog reaches its greatest height; its width is the
    // dialog's, never changed by the dialog's height.
    contentItem: Flickable {
        implicitHeight: queueConfirmText.implicitHeight
        contentHeight: queueConfirmText.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }
        Label {
            id: queueConfirmText
            objectName: "queueConfirmText"
            width: dialog.availableWidth
            text: dialog.message
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.pixelSize: VarnTheme.fontSize(15)
        }
    }

    footer: DialogButtonBox {
        background: null
        VarnButton {
            objectName: "cancelRemoval"
            text: Texts.CONFIRM_CANCEL_BTN_LABEL
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        VarnButton {
            objectName: "confirmRemoval"
            text: dialog.confirmCaption
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: answer("confirmRemoval")
    onRejected: answer("cancelRemoval")
}
