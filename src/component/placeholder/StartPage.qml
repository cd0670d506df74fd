import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The navigator's first view until the Home screen exists: the app's mark, the hint to start a
// download, and the button that opens the download view. Landscape lays the mark beside the
// text; only sizes differ.
Page {
    id: page
    objectName: "startPage"
    title: Texts.HOME_TAB_LABEL

    signal downloadRequested()

    readonly property bool landscape: width > height

    header: ToolBar {
        // The elevation shadow is a shader effect; the software renderer drops the whole bar.
        Material.elevation: 0
        Label {
            anchors.fill: parent
            anchors.leftMargin: 20
            text: page.title
            color: Material.toolTextColor
            font.pixelSize: 20
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
        }
    }

    GridLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, page.landscape ? 520 : 320)
        columns: page.landscape ? 2 : 1
        columnSpacing: 32
        rowSpacing: 24

        AppMark {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: page.landscape ? 112 : 96
            Layout.preferredHeight: Layout.preferredWidth
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12

            Label {
                objectName: "appName"
                Layout.fillWidth: true
                text: Qt.application.name
                font.pixelSize: 32
                font.weight: Font.Bold
                horizontalAlignment: page.landscape ? Text.AlignLeft : Text.AlignHCenter
            }
            Label {
                objectName: "startHint"
                Layout.fillWidth: true
                text: Texts.DOWNLOAD_TAB_MSG
                wrapMode: Text.WordWrap
                font.pixelSize: 16
                opacity: 0.75
                horizontalAlignment: page.landscape ? Text.AlignLeft : Text.AlignHCenter
            }
            VarnButton {
                objectName: "downloadBtn"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: Texts.DOWNLOAD_TAB_LABEL
                highlighted: true
                onClicked: page.downloadRequested()
            }
        }
    }
}
