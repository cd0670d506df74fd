import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The interrupted-download prompt: resume the last saved download, skip it for a new one, or
// discard it (asked first). At most VarnTheme.contentWidth wide, centred, on a tablet too.
Item {
    id: prompt
    objectName: "oldDownload"
    required property Downloader view
    readonly property bool landscape: width > height

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * column.margin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            readonly property real margin: prompt.landscape ? 16 : 24
            width: Math.min(flick.width - 2 * margin, VarnTheme.contentWidth)
            x: (flick.width - width) / 2
            y: Math.max(margin, (flick.height - implicitHeight) / 2)
            spacing: prompt.landscape ? 10 : 16

            Label {
                text: Texts.OLD_DOWNLOAD_HEADER_MSG
                wrapMode: Text.WordWrap
                font.pixelSize: VarnTheme.fontSize(prompt.landscape ? 16 : 18)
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
            Label {
                objectName: "promptStatus"
                text: prompt.view.statusText
                visible: text.length > 0
                wrapMode: Text.Wrap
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
                Layout.fillWidth: true
                onClicked: prompt.view.buttonClickHandlers(objectName)
            }
            VarnButton {
                objectName: "discard"
                text: Texts.DISCARD_BTN_LABEL
                flat: true
                Layout.fillWidth: true
                onClicked: prompt.view.buttonClickHandlers(objectName)
            }
        }
    }
}
