pragma Singleton
import QtQuick

// The colours every screen shares beyond Material's own, measured against what they are drawn
// on (WCAG contrast, at least 4.5 to 1 for text): the action bar and the filled buttons are the
// 700 shade of the teal with white on them (5.3 to 1; the 500 shade gives 3.7, the dark theme's
// 200 shade 1.8), and secondary texts and hints are opaque enough to read on both backgrounds
// (black at 65 % on the light one: 6.8 to 1; white at 70 % on the dark one: 7.3 to 1).
QtObject {
    readonly property color bar: "#00796B"
    readonly property color barText: "#FFFFFF"
    readonly property color filled: "#00796B"
    readonly property color filledText: "#FFFFFF"
    // The widest a screen's content grows on a tablet: lines stay readable, buttons hand-sized.
    readonly property real contentWidth: 600

    function secondaryText(dark) {
        return dark ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.65)
    }
    function warning(dark) {
        return dark ? "#ffcc80" : "#8a4b00"
    }
    function selection(dark) {
        return dark ? Qt.rgba(0.5, 0.8, 0.77, 0.28) : Qt.rgba(0, 0.47, 0.42, 0.16)
    }
}
