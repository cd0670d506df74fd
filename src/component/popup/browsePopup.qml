import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The file browser: made over the caller's screen (its parent), which it fills unless the caller
// sets another width and height; modal and centred. A header with the title and the folder shown, the folder's entries (tap selects,
// double tap opens), and the up and close buttons at the bottom, within reach of the thumb.
Popup {
    id: popup
    objectName: "browsePopup"

    property alias controller: browser

    anchors.centerIn: parent
    width: parent ? parent.width : 360
    height: parent ? parent.height : 640
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0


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
        // A pop-up is no item; its content carries the dialog's role and title.
        Accessible.role: Accessible.Dialog
        Accessible.name: browser.title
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
                onDoubleClicked: {
                    browser.selectedIndex = index
                    browser.doubleClick()
                }
            }

            Label {
                objectName: "emptyLabel"
                anchors.centerIn: parent
                visible: fileList.count === 0
                text: browser.emptyCaption
                font.pixelSize: 16
                opacity: 0.6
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

            Button {
                id: upButton
                objectName: "upButton"
                text: browser.upCaption
                enabled: browser.canGoUp
                flat: true
                // The captions are shown letter for letter, not in the style's capitals.
                font.capitalization: Font.MixedCase
                Layout.minimumWidth: 88
                onClicked: popup.handleClick(upButton)
                Accessible.onPressAction: if (enabled) clicked()
            }

            Item {
                Layout.fillWidth: true
            }

            Button {
                id: closeButton
                objectName: "closeButton"
                text: browser.closeCaption
                highlighted: true
                font.capitalization: Font.MixedCase
                // The raised button's shadow is a shader effect that the software renderer
                // cannot draw; it would drop the whole button.
                Material.elevation: 0
                Layout.minimumWidth: 88
                onClicked: popup.handleClick(closeButton)
                Accessible.onPressAction: if (enabled) clicked()
            }
        }
    }
}
