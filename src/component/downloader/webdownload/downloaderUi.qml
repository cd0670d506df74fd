import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The download form: the URL and part count, the progress display and the buttons. It holds no
// logic: every click goes to the download view's controller by the control's objectName.
// Upright it is one column; sideways the inputs and the progress sit on the left and the
// buttons on the right, so everything fits the short side.
Item {
    id: form
    objectName: "downloaderUi"
    required property Downloader view
    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 6 : 12
    readonly property bool dark: Material.theme === Material.Dark
    readonly property color warning: VarnTheme.warning(dark)

    function click(id) { view.buttonClickHandlers(id) }

    // The form's columns: their widths follow the window alone. Sideways the inputs and the
    // buttons stand side by side.
    readonly property real formWidth: Math.min(width - 32, landscape ? 960 : VarnTheme.contentWidth)
    readonly property real columnWidth: landscape ? (formWidth - 20) / 2 : formWidth

    // The button grid's columns and caption lines, from that width and the captions' widths at
    // the font scale: two columns while every word of a caption fits one, with two lines while a
    // whole caption does not. Decided from the width alone, never from how the captions wrapped,
    // so that the layout settles at once.
    readonly property real captionRoom: (columnWidth - 10) / 2 - 16
    readonly property var captions: [Texts.PAUSE_BTN_LABEL, Texts.RESUME_BTN_LABEL,
        Texts.SAVE_BTN_LABEL, Texts.STOP_BTN_LABEL, Texts.OPEN_BTN_LABEL,
        Texts.NEW_DOWNLOAD_BTN_LABEL, Texts.ADD_QUEUE_BTN_LABEL, Texts.VIEW_QUEUE_BTN_LABEL]
    function widest(texts) {
        // Read, so that the bindings that measure follow the font.
        const size = buttonMetrics.font.pixelSize
        return size > 0 ? Math.max(...texts.map(t => buttonMetrics.advanceWidth(t))) : 0
    }
    readonly property bool buttonsInTwo: widest(captions.join(" ").split(" ")) <= captionRoom
    readonly property int buttonLines: buttonsInTwo && widest(captions) > captionRoom ? 2 : 1
    // The part count's caption stands beside its stepper while it fits there, else above it.
    readonly property bool splitBeside:
        splitMetrics.advanceWidth + 12 + partCount.implicitWidth <= columnWidth

    FontMetrics {
        id: buttonMetrics
        font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
        font.weight: Font.Medium
    }
    TextMetrics {
        id: splitMetrics
        font.pixelSize: VarnTheme.fontSize(14)
        text: Texts.SPLIT_INPART_LABEL
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: grid.implicitHeight + 2 * form.gap
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Two columns placed by hand, not by a layout: a layout around them would lay them out
        // again each time a wrapped text inside changed its height, and give up.
        Item {
            id: grid
            // On a tablet the form keeps a readable width, centred.
            width: form.formWidth
            implicitHeight: form.landscape ? Math.max(inputs.implicitHeight, buttons.implicitHeight)
                                           : inputs.implicitHeight + form.gap * 1.5
                                             + buttons.implicitHeight
            x: (flick.width - width) / 2
            y: form.gap

            ColumnLayout {
                id: inputs
                width: form.columnWidth
                spacing: form.gap

                Label {
                    text: Texts.DOWNLOAD_URL_LABEL
                    font.bold: true
                }
                TextField {
                    id: urlField
                    objectName: "fileURL"
                    Layout.fillWidth: true
                    placeholderText: urlHint.fits ? Texts.DOWNLOAD_URL_TOOLTIP_LABEL : ""
                    placeholderTextColor: VarnTheme.secondaryText(form.dark)
                    Accessible.name: Texts.DOWNLOAD_URL_LABEL
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    text: form.view.urlText
                    selectByMouse: true
                    // Sideways the field is narrower: the whole hint still fits.
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 14 : 16)
                    onTextEdited: form.view.urlText = text
                    // A URL filled in or left behind shows its beginning (the scheme and host),
                    // not a tail cut at a random letter.
                    onActiveFocusChanged: if (!activeFocus) cursorPosition = 0
                    onTextChanged: if (!activeFocus) cursorPosition = 0
                }
                FieldHint {
                    id: urlHint
                    field: urlField
                    fieldWidth: form.columnWidth
                    hint: Texts.DOWNLOAD_URL_TOOLTIP_LABEL
                    Layout.fillWidth: true
                }
                TextField {
                    id: checksumField
                    objectName: "checksum"
                    Layout.fillWidth: true
                    placeholderText: checksumHint.fits ? Texts.CHECKSUM_TOOLTIP_LABEL : ""
                    placeholderTextColor: VarnTheme.secondaryText(form.dark)
                    Accessible.name: Texts.CHECKSUM_LABEL
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: form.view.checksumText
                    enabled: form.view.startEnabled
                    selectByMouse: true
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    onTextEdited: form.view.checksumText = text
                }
                FieldHint {
                    id: checksumHint
                    field: checksumField
                    fieldWidth: form.columnWidth
                    hint: Texts.CHECKSUM_TOOLTIP_LABEL
                    Layout.fillWidth: true
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: form.splitBeside ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: 0
                    Label {
                        text: Texts.SPLIT_INPART_LABEL
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    SpinBox {
                        id: partCount
                        objectName: "nChunks"
                        from: 1
                        to: 64
                        value: form.view.nChunks
                        editable: true
                        enabled: form.view.startEnabled
                        font.pixelSize: VarnTheme.fontSize(16)
                        Accessible.name: Texts.SPLIT_INPART_LABEL
                        Accessible.description: Texts.SPLIT_INPART_TOOLTIP_LABEL
                        onValueModified: form.view.nChunks = value
                    }
                }
                VarnButton {
                    objectName: "startButton"
                    text: Texts.START_BTN_LABEL
                    highlighted: true
                    enabled: form.view.startEnabled
                    Layout.fillWidth: true
                    onClicked: form.click(objectName)
                }
                ColumnLayout {
                    objectName: "progressContainer"
                    Layout.fillWidth: true
                    spacing: 4

                    Rectangle {
                        id: track
                        objectName: "track"
                        Layout.fillWidth: true
                        implicitHeight: 25
                        radius: 6
                        color: Material.theme === Material.Dark ? "#2c3a3d" : "#dce8e6"
                        onWidthChanged: form.view.trackWidth = width
                        Component.onCompleted: form.view.trackWidth = width

                        Rectangle {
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
                            objectName: "perDisplay"
                            text: form.view.percentText
                            font.pixelSize: VarnTheme.fontSize(20)
                            font.bold: true
                        }
                        Item { Layout.fillWidth: true }
                        Label {
                            objectName: "speedDisplay"
                            text: form.view.speedText
                            Accessible.ignored: text === ""
                            opacity: 0.8
                        }
                    }
                    Label {
                        objectName: "statusDisplay"
                        text: form.view.statusText
                        visible: text.length > 0
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        // After a finished download it says where the file went: no warning.
                        color: form.view.isDownloaded ? Material.foreground : form.warning
                        Layout.fillWidth: true
                    }
                }
            }

            GridLayout {
                id: buttons
                x: form.landscape ? form.columnWidth + 20 : 0
                y: form.landscape ? 0 : inputs.implicitHeight + form.gap * 1.5
                width: form.columnWidth
                columns: form.buttonsInTwo ? 2 : 1
                columnSpacing: 10
                rowSpacing: form.gap / 2

                VarnButton {
                    objectName: "pauseButton"
                    text: form.view.pauseCaption
                    enabled: form.view.btnEnabled || form.view.pauseCaption === Texts.RESUME_BTN_LABEL
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "saveButton"
                    text: Texts.SAVE_BTN_LABEL
                    visible: !form.view.stopEnabled
                    enabled: form.view.btnEnabled
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "stopButton"
                    text: Texts.STOP_BTN_LABEL
                    visible: form.view.stopEnabled
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "openButton"
                    text: Texts.OPEN_BTN_LABEL
                    enabled: form.view.isDownloaded
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "newDownload"
                    text: Texts.NEW_DOWNLOAD_BTN_LABEL
                    enabled: !form.view.isDownloading
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "addDownloadQueue"
                    text: Texts.ADD_QUEUE_BTN_LABEL
                    flat: true
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
                VarnButton {
                    objectName: "viewDownloadQueue"
                    text: Texts.VIEW_QUEUE_BTN_LABEL
                    flat: true
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: VarnTheme.fontSize(form.landscape ? 13 : 14)
                    lines: form.buttonLines
                    onClicked: form.click(objectName)
                }
            }
        }
    }
}
