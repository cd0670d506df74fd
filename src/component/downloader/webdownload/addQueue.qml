import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The queue editor: a name, URLs added one by one, Save. It holds no logic: the controller keeps
// what the fields show (so Back and return show them again) and every click goes to its click
// handler by the control's objectName. Upright it is one column with the grid below the
// inputs; sideways the inputs and buttons sit on the left and the grid on the right.
Item {
    id: editor
    objectName: "addQueue"
    property alias controller: controller
    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 6 : 10
    // The width of the inputs' column, known before the layout places it.
    // On a tablet the screen keeps a readable width, centred.
    readonly property real formWidth: Math.min(width - 32, landscape ? 960 : VarnTheme.contentWidth)
    readonly property real columnWidth: landscape ? (formWidth - 20) / 2 : formWidth

    AddQueue { id: controller }

    function click(id) { controller.buttonClickHandlers(id) }

    GridLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: editor.formWidth
        anchors.topMargin: editor.gap
        anchors.bottomMargin: editor.gap
        columns: editor.landscape ? 2 : 1
        columnSpacing: 20
        rowSpacing: editor.gap

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: editor.gap

            Label {
                text: Texts.ADD_QUEUE_HEADER_LABEL
                font.bold: true
            }
            TextField {
                objectName: "queueName"
                Layout.fillWidth: true
                Accessible.name: Texts.ADD_QUEUE_HEADER_LABEL
                text: controller.queueName
                selectByMouse: true
                font.pixelSize: VarnTheme.fontSize(16)
                onTextEdited: controller.queueName = text
            }
            Label {
                text: Texts.ADD_QUEUE_URL_LABEL
                font.bold: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    objectName: "urlText"
                    Layout.fillWidth: true
                    Accessible.name: Texts.ADD_QUEUE_URL_LABEL
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    text: controller.urlText
                    selectByMouse: true
                    font.pixelSize: VarnTheme.fontSize(16)
                    onTextEdited: controller.urlText = text
                    onAccepted: editor.click("addInQueue")
                }
                VarnButton {
                    objectName: "addInQueue"
                    text: Texts.ADD_INQUEUE_LABEL
                    Accessible.name: Texts.ADD_INQUEUE_ACCESSIBLE_NAME
                    highlighted: true
                    font.pixelSize: VarnTheme.fontSize(22)
                    leftPadding: 12
                    rightPadding: 12
                    Layout.preferredWidth: 56
                    onClicked: editor.click(objectName)
                }
            }
            // Why the typed URL was not added (it stays in the field to be mended).
            Label {
                objectName: "urlError"
                Layout.fillWidth: true
                visible: text !== ""
                text: controller.urlError
                color: Material.color(Material.Red)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                VarnButton {
                    objectName: "saveQueue"
                    text: Texts.SAVE_QUEUE_LABEL
                    highlighted: true
                    enabled: controller.saveEnabled
                    lines: linesFor((editor.columnWidth - 10) / 2)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: editor.click(objectName)
                }
                VarnButton {
                    objectName: "back"
                    text: Texts.BACK_BTN_LABEL
                    flat: true
                    lines: linesFor((editor.columnWidth - 10) / 2)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: editor.click(objectName)
                }
            }
        }

        QueueEntryGrid {
            listObjectName: "dataGrid"
            model: controller.queueDataProvider
            serialFirst: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.minimumHeight: 120
        }
    }
}
