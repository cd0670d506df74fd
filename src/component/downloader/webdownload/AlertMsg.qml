import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// The stream-gone alert: the saved download's URL no longer serves the file. Closing it changes
// nothing else.
Dialog {
    id: alert
    objectName: "AlertMsg"
    title: "Link not available"
    modal: false
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    closePolicy: Popup.CloseOnEscape
    // Shown at once and gone at once: it must never sit half-faded over the form's buttons.
    enter: null
    exit: null

    // Material's own background is drawn with a shadow effect that the software renderer drops.
    background: Rectangle {
        radius: 12
        color: alert.Material.dialogColor
        border.color: alert.Material.dividerColor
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
        VarnButton {
            objectName: "alertOk"
            text: "OK"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onClosed: destroy()
}
