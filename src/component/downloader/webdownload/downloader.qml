import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varn

// The download view: one sub-screen at a time, chosen by the controller's view state. The queue
// editor and the queue list live as long as the view; the progress screen is made anew each time
// its state is entered.
Page {
    id: page
    objectName: "downloaderPage"
    // The form and the prompt are the download view proper; the queue screens say what they are.
    title: {
        switch (controller.viewState) {
        case Texts.ADD_QUEUE_VIEW_STATE: return Texts.ADD_QUEUE_TITLE
        case Texts.VIEW_QUEUE_VIEW_STATE: return Texts.VIEW_QUEUE_TITLE
        case Texts.PROCESS_QUEUE_VIEW_STATE: return Texts.PROCESS_QUEUE_TITLE
        default: return Texts.DOWNLOADER_TITLE
        }
    }
    property alias controller: controller
    // Where the view's requests to leave go (the navigator pops back to Home).
    signal backRequested()

    Downloader {
        id: controller
        onStreamGoneAlert: alertComponent.createObject(page).open()
        onLaunchMessage: (text) => ShowAlert.display(text, page, undefined)
        onBrowseRequested: (fileName) => {
            const browser = page.browserComponent.createObject(page)
            if (!browser)
                return console.warn(page.browserComponent.errorString())
            browser.open()
            browser.openFile(fileName)
        }
        onBackRequested: page.backRequested()
        onDiscardConfirmationRequested: (summary) => {
            const dialog = page.confirmComponent.createObject(page, {
                title: Texts.DISCARD_CONFIRM_TITLE,
                message: Texts.DISCARD_CONFIRM_MSG.arg(summary),
                confirmCaption: Texts.DISCARD_BTN_LABEL
            })
            dialog.confirmed.connect(() => controller.buttonClickHandlers("confirmDiscard"))
            dialog.open()
        }
        // Over the whole window: the user may be on another screen while the download runs.
        onCloseConfirmationRequested: (fileName) => {
            if (page.closeDialog)
                return page.closeDialog.open()
            page.closeDialog = page.confirmComponent.createObject(page.Overlay.overlay, {
                objectName: "closeConfirm",
                title: Texts.CLOSE_CONFIRM_TITLE,
                message: Texts.CLOSE_CONFIRM_MSG.arg(fileName),
                confirmCaption: Texts.CLOSE_CONFIRM_BTN_LABEL
            })
            page.closeDialog.confirmed.connect(() => controller.buttonClickHandlers("confirmClose"))
            page.closeDialog.open()
        }
        Component.onCompleted: completeCreation()
    }

    header: PageHeader {
        title: page.title
        titleObjectName: "downloaderTitle"
        homeButton: true
        onHomeClicked: controller.buttonClickHandlers("homeBtn")
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: {
            switch (controller.viewState) {
            case Texts.OLD_DOWNLOAD_VIEW_STATE: return 1
            case Texts.ADD_QUEUE_VIEW_STATE: return 2
            case Texts.VIEW_QUEUE_VIEW_STATE: return 3
            case Texts.PROCESS_QUEUE_VIEW_STATE: return 4
            default: return 0
            }
        }
        DownloaderUi { view: controller }
        OldDownload { view: controller }
        AddQueueView {}
        ViewQueueView { current: controller.viewState === Texts.VIEW_QUEUE_VIEW_STATE }
        Loader {
            objectName: "processQueue"
            active: controller.viewState === Texts.PROCESS_QUEUE_VIEW_STATE
            sourceComponent: ProcessQueueView { view: controller }
        }
    }

    Component {
        id: alertComponent
        AlertMsg {}
    }

    readonly property Component confirmComponent: Component {
        ConfirmDialog {}
    }
    // The question before closing, while it is open: closing the window again does not stack a
    // second one.
    property ConfirmDialog closeDialog: null

    // The file browser's QML file is named in lower case after its controller: no QML type.
    readonly property Component browserComponent:
        Qt.createComponent("qrc:/Varn/component/popup/browsePopup.qml")
}
