import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varn

// The interrupted-download prompt: resume the last saved download, or skip it for a new one.
Item {
    id: prompt
    objectName: "oldDownload"
    required property Downloader view
    readonly property bool landscape: width > height

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: prompt.landscape ? 16 : 24
        spacing: prompt.landscape ? 12 : 20

        Item { Layout.fillHeight: true }
        Label {
            text: Texts.OLD_DOWNLOAD_HEADER_MSG
            wrapMode: Text.WordWrap
            font.pixelSize: prompt.landscape ? 16 : 18
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Label {
            objectName: "savedSummary"
            text: prompt.view.savedSummary
            visible: text.length > 0
            wrapMode: Text.Wrap
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        VarnButton {
            objectName: "resume"
            text: Texts.RESUME_BTN_LABEL
            highlighted: true
            Layout.fillWidth: true
            onClicked: prompt.view.buttonClickHandlers(objectName)
        }
        VarnButton {
            objectName: "skip"
            text: Texts.SKIPP_BTN_LABEL
            flat: true
            Layout.fillWidth: true
            onClicked: prompt.view.buttonClickHandlers(objectName)
        }
        Item { Layout.fillHeight: true }
    }
}
