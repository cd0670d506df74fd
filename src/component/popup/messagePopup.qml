import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The message pop-up: a title, the message and one confirmation button. Modal and without any
// other way to close, so the screens behind take no input until the user confirms. Half the
// window's width and half its height, centred; a message longer than that scrolls.
Dialog {
    id: popup
    objectName: "messagePopup"

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: popup }
    property alias controller: message

    // The dialog's name for a screen reader (Qt names a Dialog's window by its title).
    title: message.title
    // Placed by the window's overlay, not by the screen it was opened over: that screen may be
    // hidden behind the pop-up and not follow a rotation, which left the pop-up off the window.
    anchors.centerIn: Overlay.overlay
    width: Overlay.overlay ? Math.round(Overlay.overlay.width / 2) : 180
    height: Overlay.overlay ? Math.round(Overlay.overlay.height / 2) : 320
    modal: true
    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    closePolicy: Popup.NoAutoClose
    // Half a phone's width leaves a narrow column: the margins stay small so the lines do not.
    padding: 16
    topPadding: 8
    bottomPadding: 4

    // Drawn flat with rounded corners: the software renderer of headless runs cannot draw the
    // elevation shadow. The title and the buttons draw no background of their own, which would
    // square the corners off.
    background: Rectangle {
        radius: 16
        color: popup.Material.dialogColor
    }

    MessagePopup {
        id: message
        onCloseRequested: popup.close()
    }

    function handleClick(control) {
        message.click(control.objectName)
    }

    header: DialogTitle {
        dialog: popup
        titleObjectName: "messageTitle"
        text: popup.title
        margin: 16
    }

    contentItem: Flickable {
        contentHeight: messageTxt.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }

        Label {
            id: messageTxt
            objectName: "messageTxt"
            width: parent.width
            text: message.messageTxt
            wrapMode: Text.Wrap
            font.pixelSize: VarnTheme.fontSize(16)
            lineHeight: 1.15
        }
    }

    footer: DialogButtonBox {
        background: null
        alignment: Qt.AlignRight
        VarnButton {
            id: okButton
            objectName: "okButton"
            text: message.okCaption
            highlighted: true
            Layout.minimumWidth: 88
            onClicked: popup.handleClick(okButton)
        }
    }
}
