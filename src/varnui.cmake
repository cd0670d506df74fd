# The touch front end: the QML module `Varn` (screen controllers and their QML files) and the
# `varn` executable, which holds main.cpp only so that GUI tests can link the module directly.
# Included from src/CMakeLists.txt, so relative paths are relative to src/ and the executable
# lands in the build tree's src/ folder.

# QML files named after the specified screens start with a lower-case letter; their QML type
# names must not.
set(VARN_DOWNLOADER_QML component/downloader/webdownload)
set_source_files_properties(${VARN_DOWNLOADER_QML}/downloader.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME DownloaderView)
set_source_files_properties(${VARN_DOWNLOADER_QML}/downloaderUi.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME DownloaderUi)
set_source_files_properties(${VARN_DOWNLOADER_QML}/oldDownload.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME OldDownload)

qt_add_qml_module(varnui
    URI Varn
    VERSION 1.0
    STATIC
    # The module's qmldir must sit in a folder named after the URI for qmllint and the
    # QML import scanner to find it.
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Varn
    QML_FILES
        Main.qml
        component/VarnButton.qml
        component/VarnIconButton.qml
        component/Home.qml
        component/History.qml
        component/popup/messagePopup.qml
        component/popup/browsePopup.qml
        component/popup/BrowseHeader.qml
        component/popup/BrowseRow.qml
        component/popup/EntryMark.qml
        ${VARN_DOWNLOADER_QML}/downloader.qml
        ${VARN_DOWNLOADER_QML}/downloaderUi.qml
        ${VARN_DOWNLOADER_QML}/oldDownload.qml
        ${VARN_DOWNLOADER_QML}/AlertMsg.qml
        ${VARN_DOWNLOADER_QML}/QueuePlaceholder.qml
        component/popup/ErrorLogPopup.qml
    # Our own drawings: the action bar's icons (48 by 48) and Home's picture. Qt draws SVG
    # through its image plugin (Debian package libqt6svg6).
    RESOURCES
        assets/home_icon_minimal.svg
        assets/download_icon.svg
        assets/history_icon.svg
        assets/home_illustration.svg
    SOURCES
        VarnApplication.h VarnApplication.cpp
        VarnQmlTypes.h
        component/Home.h component/Home.cpp
        component/History.h component/History.cpp
        component/HistoryModel.h component/HistoryModel.cpp
        utils/mobileUtils/Clipboard.h utils/mobileUtils/Clipboard.cpp
        utils/mobileUtils/QtClipboard.h utils/mobileUtils/QtClipboard.cpp
        component/popup/messagePopup.h component/popup/messagePopup.cpp
        component/popup/browsePopup.h component/popup/browsePopup.cpp
        component/popup/FileEntryModel.h component/popup/FileEntryModel.cpp
        component/popup/FolderListing.h component/popup/FolderListing.cpp
        utils/mobileUtils/Intents.h utils/mobileUtils/Intents.cpp
        utils/mobileUtils/DesktopIntents.h utils/mobileUtils/DesktopIntents.cpp
        utils/mobileUtils/view/ShowAlert.h utils/mobileUtils/view/ShowAlert.cpp
        component/downloader/webdownload/downloader.h
        component/downloader/webdownload/downloader.cpp
        component/downloader/webdownload/downloaderProperties.cpp
        component/downloader/webdownload/processQueue.h
        component/downloader/webdownload/processQueue.cpp
        component/popup/ErrorLogPopup.h component/popup/ErrorLogPopup.cpp
)
target_include_directories(varnui PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The generated type registrations include each registered header by its bare file name.
target_include_directories(varnui PRIVATE component component/popup utils/mobileUtils/view
                           component/downloader/webdownload)
target_link_libraries(varnui PUBLIC Qt6::Quick Qt6::QuickControls2 varncore varnbackground)

qt_add_executable(varn main.cpp)
target_link_libraries(varn PRIVATE varnui varnuiplugin Qt6::Widgets)
