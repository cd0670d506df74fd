import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// History: the finished downloads in a two-column grid (file and URL), the selected one's file
// name and date, and the buttons that copy its URL, show its file in the file browser and clear
// the whole history. The home button in the action bar returns to Home. Upright and sideways
// differ in sizes only: the buttons wrap onto a second line where the width runs out.
Page {
    id: page
    objectName: "historyPage"
    title: Texts.HISTORY_TAB_LABEL

    property alias controller: controller
    readonly property bool landscape: width > height

    // Where the view's requests to leave go (the navigator pops back to Home).
    signal backRequested()

    HistoryController {
        id: controller
        onBackRequested: page.backRequested()
        onClearConfirmationRequested: (rows) => {
            const dialog = page.confirmComponent.createObject(page, {
                title: Texts.CLEAR_HISTORY_CONFIRM_TITLE,
                message: Texts.CLEAR_HISTORY_CONFIRM_MSG.arg(rows),
                confirmCaption: Texts.CLEAR_HISTORY_CONFIRM_BTN_LABEL
            })
            dialog.confirmed.connect(() => controller.buttonClickHandlers("confirmClear"))
            dialog.open()
        }
        onBrowseRequested: (fileName) => {
            // Made over this screen, the browser takes its width and height (and keeps them
            // when the device turns), modal and centred.
            const browser = page.browserComponent.createObject(page)
            if (!browser)
                return console.warn(page.browserComponent.errorString())
            browser.open()
            if (fileName !== "")
                browser.openFile(fileName)
        }
    }

    function handleClick(control) {
        controller.buttonClickHandlers(control.objectName)
    }

    header: PageHeader {
        title: page.title
        titleObjectName: "historyTitle"
        homeButton: true
        onHomeClicked: controller.buttonClickHandlers("homeBtn")
    }

    // The page scrolls where the window is too short for the grid's least height, the details
    // and the buttons (sideways, at a large font scale); otherwise the grid takes what is left.
    Flickable {
        id: body
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * content.margin
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            readonly property real margin: page.landscape ? 8 : 16
            // On a tablet the grid and its buttons keep a readable width, centred.
            width: Math.max(0, Math.min(body.width - 32, 760))
            height: Math.max(0, body.height - 2 * margin, implicitHeight)
            x: (body.width - width) / 2
            y: margin
            spacing: page.landscape ? 6 : 12

            Label {
                objectName: "lblHeader"
                Layout.fillWidth: true
                text: Texts.LABEL_HEADER_TXT
                font.pixelSize: VarnTheme.fontSize(page.landscape ? 18 : 20)
                font.weight: Font.Medium
            }

            // The grid: a header row over the rows, in a rounded frame.
            Rectangle {
                id: frame
                // The file column's width in the header and in every row: 40 % of what the
                // 12-unit margins and the gap between the columns leave. Taken from the frame,
                // which the page lays out first: the list inside it has no width yet when the
                // header is first laid out, and a negative width laid the headings over each other.
                readonly property real fileColumnWidth:
                    Math.max(0, Math.round((width - 2 - 36) * 0.4))
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The heading and one row at least.
                Layout.minimumHeight: page.landscape ? 84 : 96
                radius: 8
                color: "transparent"
                border.color: page.Material.dividerColor
                clip: true

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0

                    // Placed by hand, as the rows are: a layout here kept the width the file
                    // column had before the window was laid out, and the headings overlapped.
                    Item {
                        objectName: "dataGridHeader"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(page.landscape ? 32 : 36,
                                                         fileHeader.implicitHeight + 12)
                        Label {
                            id: fileHeader
                            objectName: "fileHeader"
                            x: 12
                            width: frame.fileColumnWidth
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.DG_FILE_LABEL
                            font.pixelSize: VarnTheme.fontSize(13)
                            font.weight: Font.DemiBold
                            opacity: 0.7
                        }
                        Label {
                            objectName: "urlHeader"
                            x: 12 + frame.fileColumnWidth + 12
                            width: parent.width - x - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.DG_FILEURL_LABEL
                            font.pixelSize: VarnTheme.fontSize(13)
                            font.weight: Font.DemiBold
                            opacity: 0.7
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: page.Material.dividerColor
                    }

                    ListView {
                        id: grid
                        objectName: "dataGrid"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: controller.dataGrid
                        currentIndex: controller.selectedIndex
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollIndicator.vertical: ScrollIndicator {}
                        Accessible.role: Accessible.List
                        Accessible.name: Texts.LABEL_HEADER_TXT


                        // Keeps the selected row in sight, also after the grid has changed.
                        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex,
                                                                                          ListView.Contain)

                        delegate: ItemDelegate {
                            id: row
                            objectName: "historyRow" + index
                            width: ListView.view.width
                            // A long file name takes a second line, and the row grows with it.
                            implicitHeight: Math.max(48, implicitContentHeight + topPadding
                                                         + bottomPadding)
                            leftPadding: 12
                            rightPadding: 12
                            text: model.downloaded_file
                            highlighted: index === controller.selectedIndex
                            onClicked: controller.selectedIndex = index
                            Accessible.name: model.downloaded_file + ", " + model.download_url
                            Accessible.onPressAction: row.clicked()

                            // The file column is as wide as its heading's; the URL takes
                            // the rest.
                            contentItem: Item {
                                implicitHeight: Math.max(fileCell.implicitHeight,
                                                         urlCell.implicitHeight)
                                Label {
                                    id: fileCell
                                    width: frame.fileColumnWidth
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: model.downloaded_file
                                    font.pixelSize: VarnTheme.fontSize(15)
                                    wrapMode: Text.WrapAnywhere
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Label {
                                    id: urlCell
                                    objectName: "urlCell" + index
                                    x: frame.fileColumnWidth + 12
                                    width: parent.width - x
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: model.download_url
                                    font.pixelSize: VarnTheme.fontSize(13)
                                    opacity: 0.75
                                    elide: Text.ElideMiddle
                                }
                            }
                        }

                        Label {
                            objectName: "emptyLabel"
                            anchors.centerIn: parent
                            width: parent.width - 32
                            visible: grid.count === 0
                            text: Texts.HISTORY_EMPTY_MSG
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: VarnTheme.fontSize(15)
                            color: VarnTheme.secondaryText(page.Material.theme === Material.Dark)
                        }
                    }
                }
            }

            // The selected record's details, shown whole (a long name takes a second line).
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 2
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: Texts.FILE_NAME_LABEL
                    font.pixelSize: VarnTheme.fontSize(14)
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "selectedFileName"
                    Layout.fillWidth: true
                    Accessible.ignored: text === ""
                    text: controller.selectedFileName
                    font.pixelSize: VarnTheme.fontSize(14)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: Texts.DATE_LABEL
                    font.pixelSize: VarnTheme.fontSize(14)
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "selectedDate"
                    Layout.fillWidth: true
                    Accessible.ignored: text === ""
                    text: controller.selectedDate
                    font.pixelSize: VarnTheme.fontSize(14)
                    wrapMode: Text.Wrap
                }
            }

            Label {
                objectName: "historyNotice"
                Layout.fillWidth: true
                visible: text !== ""
                text: controller.notice
                font.pixelSize: VarnTheme.fontSize(14)
                wrapMode: Text.Wrap
                // Said as it appears, without moving the focus.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                VarnButton {
                    id: openButton
                    objectName: "openButton"
                    width: page.landscape ? implicitWidth : parent.width
                    lines: linesFor(width)
                    text: Texts.COPY_BUTTON_LABEL
                    highlighted: true
                    enabled: controller.hasSelection
                    onClicked: page.handleClick(openButton)
                }
                VarnButton {
                    id: browseButton
                    objectName: "browseButton"
                    width: page.landscape ? implicitWidth : (parent.width - parent.spacing) / 2
                    lines: linesFor(width)
                    text: Texts.BROWSE_BUTTON_LABEL
                    onClicked: page.handleClick(browseButton)
                }
                VarnButton {
                    id: clearButton
                    objectName: "clearButton"
                    width: page.landscape ? implicitWidth : (parent.width - parent.spacing) / 2
                    lines: linesFor(width)
                    text: Texts.CLEAR_BUTTON_LABEL
                    enabled: grid.count > 0
                    onClicked: page.handleClick(clearButton)
                }
            }
        }
    }

    readonly property Component confirmComponent: Component {
        ConfirmDialog {}
    }

    // The file browser's QML file has a lower-case name, so it is no QML type.
    readonly property Component browserComponent:
        Qt.createComponent("qrc:/Varn/component/popup/browsePopup.qml")
}
