import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// What a queue row shows of its URL: the file it names on the first line, whole (a long name
// takes up to three lines), and the URL below, shortened in the middle where it does not fit.
// A screen reader hears both as one text, unless the row's own name says them (`heard` false).
// A column, not a layout: each line's height is its own, so a wrapped name is never cut to the
// height a layout gave it before it wrapped.
Column {
    id: title

    property string name
    property string url
    property bool heard: true

    spacing: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: name + ", " + url
    Accessible.ignored: !heard

    Label {
        width: title.width
        text: title.name
        font.pixelSize: VarnTheme.fontSize(15)
        font.weight: Font.Medium
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    Label {
        width: title.width
        text: title.url
        font.pixelSize: VarnTheme.fontSize(12)
        color: VarnTheme.secondaryText(Material.theme === Material.Dark)
        elide: Text.ElideMiddle
        Accessible.ignored: true
    }
}
