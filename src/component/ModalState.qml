pragma Singleton
import QtQuick

// How many modal pop-ups are open (ModalGuard counts them). While any is, the window hides its
// screens from a screen reader and from input (Main.qml).
QtObject {
    property int open: 0
}
