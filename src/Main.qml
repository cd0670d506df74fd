import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Placeholder window: the navigator and the screens replace the centre item.
ApplicationWindow {
    id: window
    width: 360
    height: 640
    visible: true
    title: "VARN"

    Material.theme: Material.System
    Material.accent: Material.Teal

    header: ToolBar {
        objectName: "mainToolBar"
        // The elevation shadow is a shader effect; the software renderer used by the headless
        // tests cannot draw it and then drops the whole bar.
        Material.elevation: 0

        Label {
            anchors.fill: parent
            text: "VARN"
            font.pixelSize: 20
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Label {
        objectName: "placeholderLabel"
        anchors.centerIn: parent
        text: "Multipart downloads"
        font.pixelSize: 18
    }
}
