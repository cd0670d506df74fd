import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varn

// The app's one window: a view navigator whose first view stays at the bottom; every other
// screen is pushed over it and leaves by returning to it. Its Material theme is the one
// QT_QUICK_CONTROLS_MATERIAL_THEME (or a qtquickcontrols2.conf) names, else the system's
// (prepareApplication): a theme set here would override both. One accent colour.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 360
    height: 640
    visible: true
    title: Qt.application.name

    // For tests and the start-up log: the theme the window took.
    readonly property bool darkTheme: Material.theme === Material.Dark

    // The accent in the light theme is the 700 shade: white captions on it, and it on the light
    // background, keep a contrast of at least 4.5 to 1 (the 500 shade gives 3.7). The dark
    // theme's own lighter accent already does. The primary colour stays the named one: given a
    // colour of its own, Material would write the action bars in black.
    Material.accent: Material.theme === Material.Dark ? Material.Teal
                                                      : Material.color(Material.Teal, Material.Shade700)
    Material.primary: Material.Teal
    // The size of every text that sets none of its own (Material's 14), at the font scale; the
    // others set theirs through VarnTheme.fontSize too.
    font.pixelSize: VarnTheme.fontSize(14)

    // The download view that start-up and the Home buttons push.
    property url downloaderView: Qt.resolvedUrl("component/downloader/webdownload/downloader.qml")
    // The History screen that Home's history button pushes.
    property url historyView: Qt.resolvedUrl("component/History.qml")

    // Pushes a view (a URL or a component) over the current one and returns it.
    function pushView(view, properties) {
        return navigator.push(view, properties || {})
    }

    // Start-up could not open the database: says so over the first view (downloads still work).
    function showStartupError(message) {
        ShowAlert.display(message, navigator, undefined)
    }

    // The one download view of the run, made on first use and kept while the app runs: leaving
    // it (Home, "Back") must neither stop nor drop the download it runs, and coming back shows
    // that download as it goes on. The navigator only shows and hides it.
    property Item keptDownloadView: null

    function downloadView() {
        if (window.keptDownloadView)
            return window.keptDownloadView
        const component = Qt.createComponent(window.downloaderView)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        const view = component.createObject(window, { visible: false })
        if (view)
            view.backRequested.connect(window.backToFirst)
        window.keptDownloadView = view
        return view
    }

    // Start-up, launch requests and the Home buttons: shows the download view, pushed over the
    // current view unless it is on top already (the navigator never holds it twice), and
    // returns it. A view shown again takes up what it shows anew unless a download runs.
    function showDownloadView() {
        const top = navigator.currentItem
        if (top && top.objectName === "downloaderPage")
            return top
        const known = window.keptDownloadView !== null
        const view = window.downloadView()
        if (!view)
            return null
        if (view.StackView.index >= 0) {
            navigator.pop(view) // under another screen: that screen goes
            return view
        }
        window.pushView(view)
        if (known)
            view.controller.reenter()
        return view
    }

    // The view on top of the navigator: launch-request messages show over it.
    function currentScreen() {
        return navigator.currentItem
    }

    // Pushes a screen whose requests to leave return to the first view.
    function openScreen(view) {
        const screen = window.pushView(view)
        if (screen && screen.backRequested)
            screen.backRequested.connect(window.backToFirst)
        return screen
    }

    // Returns to the first view, dropping every view above it.
    function backToFirst() {
        navigator.pop(null)
    }

    // While a modal pop-up is open the screens behind it take no input and are out of a screen
    // reader's reach: Qt 6.4 keeps every visible item in the accessibility tree, "showing", so
    // they are hidden, and what the dimmed pop-up shows behind it is a picture of them.
    readonly property bool modalOpen: ModalState.open > 0
    onModalOpenChanged: modalOpen ? freeze() : thaw()
    onWidthChanged: if (modalOpen) refreeze()
    onHeightChanged: if (modalOpen) refreeze()

    function freeze() {
        if (!window.modalOpen)
            return // a picture asked for by a rotation, after the pop-up had closed
        navigator.enabled = false
        navigator.grabToImage(function(result) {
            window.dropGrab()
            if (!window.modalOpen || navigator.enabled)
                return result.destroy()
            window.grab = result
            frozen.source = result.url
            navigator.visible = false
        })
    }
    // The grab behind the picture: gone once the picture no longer shows it (Qt keeps a grab, and
    // the picture it holds, as long as the object lives).
    property var grab: null
    function dropGrab() {
        if (window.grab)
            window.grab.destroy()
        window.grab = null
    }
    function thaw() {
        navigator.visible = true
        navigator.enabled = true
        frozen.source = ""
        window.dropGrab()
    }
    // A turned or resized window: the picture is taken again once the screens are laid out.
    function refreeze() {
        navigator.visible = true
        frozen.source = ""
        window.dropGrab()
        Qt.callLater(window.freeze)
    }

    Image {
        id: frozen
        objectName: "frozenScreens"
        anchors.fill: parent
        visible: !navigator.visible
        cache: false
        Accessible.ignored: true
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        // Made by the navigator, as the pushed views are, so that it takes the window's style.
        initialItem: Component {
            Home {
                onDownloadRequested: window.showDownloadView()
                onHistoryRequested: window.openScreen(window.historyView)
            }
        }
    }
}
