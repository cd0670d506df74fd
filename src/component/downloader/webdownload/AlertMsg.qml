import QtQuick
import QtQuick.Controls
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
    standardButtons: Dialog.Ok
    closePolicy: Popup.CloseOnEscape
    Accessible.name: title

    Label {
        width: parent.width
        text: Texts.URL_GONE_ALERT_MSG
        wrapMode: Text.WordWrap
    }
    onClosed: destroy()
}
