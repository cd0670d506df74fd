import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// Home, the navigator's first view: the picture, two short texts and the start button, with the
// download and history tabs (an icon over its caption) in the action bar; the hint names the
// download tab. Upright the picture stands above the texts,
// sideways beside them; the start button says "Start" upright and "Start Download" sideways.
Page {
    id: page
    objectName: "homePage"
    title: Texts.HOME_TAB_LABEL

    property alias controller: controller
    readonly property bool landscape: width > height

    // Where the view's buttons lead (the navigator pushes the view asked for).
    signal downloadRequested()
    signal historyRequested()

    HomeController {
        id: controller
        landscape: page.landscape
        onDownloadRequested: page.downloadRequested()
        onHistoryRequested: page.historyRequested()
    }

    header: PageHeader {
        title: page.title
        titleObjectName: "homeTitle"
        VarnIconButton {
            objectName: "downloadBtn"
            text: Texts.DOWNLOAD_ICON_LABEL
            captioned: true
            icon.source: "qrc:/Varn/assets/download_icon.svg"
            onClicked: controller.buttonClickHandlers(objectName)
        }
        VarnIconButton {
            objectName: "historyBtn"
            text: Texts.HISTORY_TAB_LABEL
            captioned: true
            icon.source: "qrc:/Varn/assets/history_icon.svg"
            onClicked: controller.buttonClickHandlers(objectName)
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: content.implicitHeight + 2 * content.margin
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        GridLayout {
            id: content
            readonly property real margin: page.landscape ? 16 : 24
            // Centred in the page whenever it fits; otherwise the page scrolls.
            x: (body.width - width) / 2
            y: Math.max(margin, (body.height - implicitHeight) / 2)
            width: Math.min(body.width - 48, page.landscape ? 560 : 360)
            columns: page.landscape ? 2 : 1
            columnSpacing: 28
            rowSpacing: 12

            Image {
                objectName: "homePicture"
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                Layout.preferredWidth: page.landscape ? 210 : 240
                Layout.preferredHeight: Layout.preferredWidth * 2 / 3
                source: "qrc:/Varn/assets/home_illustration.svg"
                sourceSize: Qt.size(Layout.preferredWidth * Screen.devicePixelRatio,
                                    Layout.preferredHeight * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectFit
                Accessible.ignored: true
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                // Labels, not read-only text areas: heard as text, and no Tab stops.
                Label {
                    objectName: "introText"
                    Layout.fillWidth: true
                    text: Texts.HOME_INTRO_MSG
                    wrapMode: Text.Wrap
                    font.pixelSize: VarnTheme.fontSize(16)
                    lineHeight: 1.1
                    horizontalAlignment: page.landscape ? Text.AlignLeft : Text.AlignHCenter
                }
                Label {
                    objectName: "hintText"
                    Layout.fillWidth: true
                    text: Texts.DOWNLOAD_TAB_MSG
                    wrapMode: Text.Wrap
                    font.pixelSize: VarnTheme.fontSize(14)
                    color: VarnTheme.secondaryText(page.Material.theme === Material.Dark)
                    horizontalAlignment: page.landscape ? Text.AlignLeft : Text.AlignHCenter
                }
                VarnButton {
                    objectName: "continueBtn"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: controller.continueCaption
                    highlighted: true
                    onClicked: controller.buttonClickHandlers(objectName)
                }
            }
        }
    }
}
