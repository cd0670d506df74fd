pragma Singleton
import QtQuick
import Varn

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
    // What dims the screens behind a modal pop-up, in both themes: Material's dark theme dims
    // with white, which washed the screens out.
    readonly property color scrim: "#99303030"
    // The widest a screen's content grows on a tablet: lines stay readable, buttons hand-sized.
    readonly property real contentWidth: 600

    // How large texts are drawn: the user's or the system's font scale (FontScale). Every font
    // size of the screens goes through fontSize().
    readonly property real fontScale: FontScale.factor

    // A font size in pixels for a text designed at `size` (the sizes at a scale of 1). Texts up
    // to 16 grow by the whole scale; larger ones (titles, figures) by less, down to half the
    // growth from 28 on, as Android scales large text less than small text: they are legible
    // already and the bars have to hold them.
    function fontSize(size) {
        const share = size <= 16 ? 1 : size >= 28 ? 0.5 : 1 - 0.5 * (size - 16) / 12
        return Math.round(size * (1 + (fontScale - 1) * share))
    }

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
