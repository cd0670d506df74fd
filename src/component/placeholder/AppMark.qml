import QtQuick
import QtQuick.Controls.Material

// The app's mark, drawn rather than loaded: a rounded square in the accent colour with a
// download arrow over a bar. Scales to any size.
Rectangle {
    id: mark

    implicitWidth: 96
    implicitHeight: 96
    radius: width * 0.22
    color: Material.accent
    Accessible.ignored: true

    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const w = width
            ctx.reset()
            ctx.fillStyle = "white"
            ctx.fillRect(0.42 * w, 0.18 * w, 0.16 * w, 0.30 * w)
            ctx.beginPath()
            ctx.moveTo(0.24 * w, 0.46 * w)
            ctx.lineTo(0.76 * w, 0.46 * w)
            ctx.lineTo(0.50 * w, 0.74 * w)
            ctx.closePath()
            ctx.fill()
            ctx.fillRect(0.24 * w, 0.80 * w, 0.52 * w, 0.08 * w)
        }
    }
}
