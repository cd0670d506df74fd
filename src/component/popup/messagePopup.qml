import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The message pop-up: a title, the message in a read-only text area and one confirmation
// button. Modal and without any other way to close, so the screens behind take no input until
// the user confirms. At least half the parent's width and height; on a narrow phone it widens
// to a readable line length, and it grows with a long message up to a margin of the parent.
Popup {
    id: popup
    objectName: "messagePopup"

    property alias controller: message

    anchors.centerIn: parent
    width: parent ? Math.max(parent.width / 2, Math.min(parent.width - 48, 320)) : 320
    height: parent ? Math.max(parent.height / 2,
                              Math.min(implicitHeight, parent.height - 48)) : implicitHeight
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 24
    bottomPadding: 8

    // Drawn flat with rounded corners: the software renderer of headless runs cannot draw the
    // elevation shadow.
    background: Rectangle {
        radius: 16
        color: popup.Material.dialogColor
    }


    MessagePopup {
        id: message
        onCloseRequested: popup.close()
    }

    function handleClick(control) {
        message.click(control.objectName)
    }

    contentItem: ColumnLayout {
        // A pop-up is no item; its content carries the dialog's role and title.
        Accessible.role: Accessible.Dialog
        Accessible.name: message.title
        spacing: 16

        Label {
            objectName: "messageTitle"
            text: message.title
            font.pixelSize: 22
            Layout.fillWidth: true
            elide: Text.ElideRight
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: messageTxt.implicitHeight
            clip: true

            TextArea {
                id: messageTxt
                objectName: "messageTxt"
                text: message.messageTxt
                readOnly: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 16
                padding: 0
                background: null
                Accessible.name: text
            }
        }

        Button {
            id: okButton
            objectName: "okButton"
            text: message.okCaption
            flat: true
            highlighted: true
            // The caption is shown letter for letter, not in the style's capitals.
            font.capitalization: Font.MixedCase
            Layout.alignment: Qt.AlignRight
            Layout.minimumWidth: 64
            onClicked: popup.handleClick(okButton)
            Accessible.onPressAction: if (enabled) clicked()
        }
    }
}
