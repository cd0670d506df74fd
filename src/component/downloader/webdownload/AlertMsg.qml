import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// The stream-gone alert: the saved download's URL no longer serves the file. Closing it changes
// nothing else.
Dialog {
    id: alert
    objectName: "AlertMsg"
    title: Texts.URL_GONE_ALERT_TITLE
    modal: false
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    closePolicy: Popup.CloseOnEscape
    // Shown at once and gone at once: it must never sit half-faded over the form's buttons.
    enter: null
    exit: null

    // Material's own background is drawn with a shadow effect that the software renderer drops.
    // Not modal, so nothing dims the form behind it: a clear outline sets it apart. The title and
    // the buttons draw no background of their own, which would square its corners off.
    background: Rectangle {
        radius: 12
        color: alert.Material.dialogColor
        border.width: 2
        border.color: alert.Material.accent
    }
    header: DialogTitle {
        dialog: alert
        text: alert.title
        size: 18
        bold: true
    }

    // A pop-up is no item: its content carries what a screen reader announces.
    contentItem: Label {
        text: Texts.URL_GONE_ALERT_MSG
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: text
    }
    footer: DialogButtonBox {
        background: null
        VarnButton {
            objectName: "alertOk"
            text: Texts.URL_GONE_ALERT_OK_LABEL
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onClosed: destroy()
}
