import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The download form: the URL and part count, the progress display and the buttons. It holds no
// logic: every click goes to the download view's controller by the control's objectName.
Item {
    id: form
    objectName: "downloaderUi"
    required property Downloader view
    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 8 : 14

    function click(id) { view.buttonClickHandlers(id) }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: form.gap

            Item { Layout.preferredHeight: form.gap / 2 }

            Label {
                text: Texts.DOWNLOAD_URL_LABEL
                font.bold: true
                Layout.leftMargin: 16
            }
            TextField {
                id: fileURL
                objectName: "fileURL"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: Texts.DOWNLOAD_URL_TOOLTIP_LABEL
                Accessible.name: Texts.DOWNLOAD_URL_LABEL
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: form.view.urlText
                onTextEdited: form.view.urlText = text
                selectByMouse: true
            }

            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Label {
                    text: Texts.SPLIT_INPART_LABEL
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
                SpinBox {
                    id: nChunks
                    objectName: "nChunks"
                    from: 1
                    to: 64
                    value: form.view.nChunks
                    editable: true
                    enabled: form.view.startEnabled
                    Accessible.name: Texts.SPLIT_INPART_LABEL
                    Accessible.description: Texts.SPLIT_INPART_TOOLTIP_LABEL
                    onValueModified: form.view.nChunks = value
                }
            }

            FormButton {
                objectName: "startButton"
                text: Texts.START_BTN_LABEL
                highlighted: true
                enabled: form.view.startEnabled
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onClicked: form.click(objectName)
            }

            ColumnLayout {
                id: progressContainer
                objectName: "progressContainer"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 6

                Rectangle {
                    id: track
                    objectName: "track"
                    Layout.fillWidth: true
                    height: 25
                    radius: 6
                    color: Material.theme === Material.Dark ? "#2c3a3d" : "#dce8e6"
                    onWidthChanged: form.view.trackWidth = width
                    Component.onCompleted: form.view.trackWidth = width

                    Rectangle {
                        id: bar
                        objectName: "bar"
                        height: 25
                        radius: 6
                        width: Math.min(form.view.barWidth, track.width)
                        color: Material.accent
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        id: perDisplay
                        objectName: "perDisplay"
                        text: form.view.percentText
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "speedDisplay"
                        text: form.view.speedText
                        opacity: 0.8
                    }
                }
                Label {
                    objectName: "statusDisplay"
                    text: form.view.statusText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    color: Material.theme === Material.Dark ? "#ffcc80" : "#8a4b00"
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: form.gap / 2
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                FormButton {
                    objectName: "pauseButton"
                    text: form.view.pauseCaption
                    enabled: form.view.btnEnabled || form.view.pauseCaption === Texts.RESUME_BTN_LABEL
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                FormButton {
                    objectName: "saveButton"
                    text: Texts.SAVE_BTN_LABEL
                    enabled: form.view.btnEnabled
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                FormButton {
                    objectName: "openButton"
                    text: Texts.OPEN_BTN_LABEL
                    enabled: form.view.isDownloaded
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                FormButton {
                    objectName: "newDownload"
                    text: Texts.NEW_DOWNLOAD_BTN_LABEL
                    enabled: !form.view.isDownloading
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                FormButton {
                    objectName: "addDownloadQueue"
                    text: Texts.ADD_QUEUE_BTN_LABEL
                    flat: true
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                FormButton {
                    objectName: "viewDownloadQueue"
                    text: Texts.VIEW_QUEUE_BTN_LABEL
                    flat: true
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
            }

            FormButton {
                objectName: "back"
                text: Texts.BACK_BTN_LABEL
                flat: true
                Layout.leftMargin: 16
                onClicked: form.click(objectName)
            }
            Item { Layout.preferredHeight: form.gap }
        }
    }
}
