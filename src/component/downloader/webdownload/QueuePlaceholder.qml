import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varn

// Stands for a queue screen until the queues arrive; Back returns to the download form.
Item {
    id: placeholder
    required property Downloader view

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Label {
            text: "Download queues are coming in a later version."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        VarnButton {
            objectName: placeholder.objectName + "Back"
            text: Texts.BACK_BTN_LABEL
            Layout.alignment: Qt.AlignHCenter
            onClicked: placeholder.view.buttonClickHandlers("skip")
        }
    }
}
