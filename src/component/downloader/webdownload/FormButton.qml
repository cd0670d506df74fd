import QtQuick
import QtQuick.Controls

// A button a screen reader can press: Qt 6.4's controls ignore the accessibility press action.
Button {
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
