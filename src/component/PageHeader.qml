import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The action bar of every screen: an optional home button, the screen's title and the screen's
// own buttons at its end, white on the bar colour of VarnTheme in both themes.
ToolBar {
    id: bar

    property string title
    property bool homeButton: false
    property alias titleObjectName: titleLabel.objectName
    // The screen's own buttons (VarnIconButton), after the title.
    default property alias actions: trailing.data

    signal homeClicked()

    // The elevation shadow is a shader effect; the software renderer drops the whole bar.
    Material.elevation: 0
    Material.primary: VarnTheme.bar
    // Ripples and icons for a dark surface, whatever the window's theme.
    Material.theme: Material.Dark
    Material.foreground: VarnTheme.barText

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.homeButton ? 4 : 16
        anchors.rightMargin: 4
        spacing: 4

        VarnIconButton {
            objectName: "homeBtn"
            visible: bar.homeButton
            text: Texts.HOME_TAB_LABEL
            icon.source: "qrc:/Varn/assets/home_icon_minimal.svg"
            onClicked: bar.homeClicked()
        }
        Label {
            id: titleLabel
            Layout.fillWidth: true
            text: bar.title
            color: VarnTheme.barText
            font.pixelSize: VarnTheme.fontSize(20)
            font.weight: Font.Medium
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        RowLayout {
            id: trailing
            spacing: 0
        }
    }
}
