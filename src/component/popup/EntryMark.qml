import QtQuick
import QtQuick.Controls.Material

// A 24-unit mark drawn from rectangles: a folder with its tab in the accent colour, or a sheet
// of paper with a folded corner.
Item {
    id: mark

    property bool folder: false

    implicitWidth: 24
    implicitHeight: 24

    // Folder: a tab over a body.
    Rectangle {
        visible: mark.folder
        x: 2; y: 4; width: 9; height: 4; radius: 1
        color: Material.accent
    }
    Rectangle {
        visible: mark.folder
        x: 2; y: 6; width: 20; height: 14; radius: 2
        color: Material.accent
    }

    // File: a sheet whose top right corner is folded.
    Rectangle {
        visible: !mark.folder
        x: 5; y: 2; width: 14; height: 20; radius: 2
        color: "transparent"
        border.width: 2
        border.color: Material.foreground
        opacity: 0.7
    }
    Rectangle {
        visible: !mark.folder
        x: 13; y: 2; width: 6; height: 6
        color: Material.foreground
        opacity: 0.7
    }
}
