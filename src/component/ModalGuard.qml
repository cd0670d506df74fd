import QtQuick
import QtQuick.Templates as T
import Varn

// Put inside a modal pop-up: counts it in ModalState while it is shown, so the screens behind it
// leave the accessibility tree. A pop-up destroyed while shown is counted out as well.
QtObject {
    id: guard

    required property T.Popup popup
    property bool counted: false

    function update() {
        const shown = guard.popup !== null && guard.popup.visible && guard.popup.modal
        if (shown === guard.counted)
            return
        guard.counted = shown
        ModalState.open += shown ? 1 : -1
    }

    Component.onCompleted: update()
    Component.onDestruction: if (guard.counted) ModalState.open -= 1

    property Connections watcher: Connections {
        target: guard.popup
        function onVisibleChanged() { guard.update() }
        function onModalChanged() { guard.update() }
    }
}
