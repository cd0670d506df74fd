import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The file browser: made over the caller's screen (its parent), which it fills unless the caller
// sets another width and height; modal and centred. A header with the title and the folder shown, the folder's entries (tap selects,
// double tap opens), and the up and close buttons at the bottom, within reach of the thumb.
Dialog {
    id: popup

    // The screens behind leave the accessibility tree while it is open.
    readonly property ModalGuard modalGuard: ModalGuard { popup: popup }
    objectName: "browsePopup"

    property alias controller: browser

    // A screen reader names the dialog by its title; BrowseHeader shows it.
    title: browser.title
    header: null

    anchors.centerIn: parent
    width: parent ? parent.width : 360
    height: parent ? parent.height : 640
    modal: true
    Overlay.modal: Rectangle { color: VarnTheme.scrim }
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    // A dialog's style sets a top padding of its own.
    topPadding: 0


    BrowsePopup {
        id: browser
        onCloseRequested: popup.close()
        onRevealRequested: index => fileList.positionViewAtIndex(index, ListView.Contain)
    }

    // Selects and reveals fileName of the documents folder; call it right after open().
    function openFile(fileName) {
        browser.openFile(fileName)
    }

    function handleClick(control) {
        browser.click(control.objectName)
    }

    // The documents folder must be listed before open() returns, for an openFile that follows.
    onAboutToShow: browser.showDocuments()

    background: Rectangle {
        color: popup.Material.backgroundColor
    }

    contentItem: ColumnLayout {
        spacing: 0

        BrowseHeader {
            Layout.fillWidth: true
            title: browser.title
            folder: browser.currentDirectory
            compact: popup.width > popup.height
        }

        ListView {
            id: fileList
            objectName: "fileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: browser.files
            boundsBehavior: Flickable.StopAtBounds
            Accessible.name: browser.currentDirectory
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: BrowseRow {
                width: ListView.view.width
                highlighted: index === browser.selectedIndex
                onClicked: browser.selectedIndex = index
                onDoubleClicked: activated()
                onActivated: {
                    browser.selectedIndex = index
                    browser.doubleClick()
                }
            }

            Label {
                objectName: "emptyLabel"
                anchors.centerIn: parent
                visible: fileList.count === 0
                text: browser.emptyCaption
                font.pixelSize: VarnTheme.fontSize(16)
                color: VarnTheme.secondaryText(popup.Material.theme === Material.Dark)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: popup.Material.dividerColor
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8

            VarnButton {
                id: upButton
                objectName: "upButton"
                text: browser.upCaption
                enabled: browser.canGoUp
                flat: true
                Layout.minimumWidth: 88
                onClicked: popup.handleClick(upButton)
            }

            Item {
                Layout.fillWidth: true
            }

            VarnButton {
                id: closeButton
                objectName: "closeButton"
                text: browser.closeCaption
                highlighted: true
                Layout.minimumWidth: 88
                onClicked: popup.handleClick(closeButton)
            }
        }
    }
}
