import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// Stands where the download view will be pushed, with the two ways back that the download view
// has: the action bar's home button and the form's back button, both to the first view.
Page {
    id: page
    objectName: "downloaderPage"
    title: Texts.DOWNLOAD_TAB_LABEL

    function backToFirst() {
        StackView.view.pop(null)
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 4
            VarnButton {
                objectName: "homeBtn"
                text: Texts.HOME_TAB_LABEL
                flat: true
                onClicked: page.backToFirst()
            }
            Label {
                Layout.fillWidth: true
                text: page.title
                color: Material.toolTextColor
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        spacing: 24

        AppMark {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            opacity: 0.35
        }
        VarnButton {
            objectName: "back"
            Layout.fillWidth: true
            text: Texts.BACK_BTN_LABEL
            onClicked: page.backToFirst()
        }
    }
}
