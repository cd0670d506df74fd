# The touch front end: the QML module `Varn` (screen controllers and their QML files) and the
# `varn` executable, which holds main.cpp only so that GUI tests can link the module directly.
# Included from src/CMakeLists.txt, so relative paths are relative to src/ and the executable
# lands in the build tree's src/ folder.

# The screens' QML files are named after their controllers, in lower case; a QML type name must
# begin with a capital, so these take one of their own.
set(VARN_DOWNLOADER_QML component/downloader/webdownload)
set_source_files_properties(${VARN_DOWNLOADER_QML}/downloader.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME DownloaderView)
set_source_files_properties(${VARN_DOWNLOADER_QML}/downloaderUi.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME DownloaderUi)
set_source_files_properties(${VARN_DOWNLOADER_QML}/oldDownload.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME OldDownload)
set_source_files_properties(${VARN_DOWNLOADER_QML}/addQueue.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME AddQueueView)
set_source_files_properties(${VARN_DOWNLOADER_QML}/viewQueue.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME ViewQueueView)
set_source_files_properties(${VARN_DOWNLOADER_QML}/processQueue.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME ProcessQueueView)
set_source_files_properties(component/downloader/progressBar/progressBar.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME ProgressBarView)
set_source_files_properties(component/VarnTheme.qml component/ModalState.qml PROPERTIES
                            QT_QML_SINGLETON_TYPE TRUE)
set_source_files_properties(utils/mobileUtils/view/updaterPopup.qml PROPERTIES
                            QT_QML_SOURCE_TYPENAME UpdaterPopup)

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
        component/VarnTheme.qml
        component/PageHeader.qml
        component/ModalState.qml
        component/ModalGuard.qml
        component/ConfirmDialog.qml
        component/FieldHint.qml
        component/DialogTitle.qml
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
        ${VARN_DOWNLOADER_QML}/addQueue.qml
        ${VARN_DOWNLOADER_QML}/viewQueue.qml
        ${VARN_DOWNLOADER_QML}/QueueEntryGrid.qml
        ${VARN_DOWNLOADER_QML}/EntryTitle.qml
        ${VARN_DOWNLOADER_QML}/QueueConfirm.qml
        ${VARN_DOWNLOADER_QML}/processQueue.qml
        component/downloader/progressBar/progressBar.qml
        component/popup/ErrorLogPopup.qml
        utils/mobileUtils/view/updaterPopup.qml
    # Our own drawings: the action bar's icons (48 by 48) and Home's picture. Qt draws SVG
    # through its image plugin (Debian package libqt6svg6).
    RESOURCES
        assets/home_icon_minimal.svg
        assets/download_icon.svg
        assets/history_icon.svg
        assets/home_illustration.svg
    SOURCES
        VarnApplication.h VarnApplication.cpp
        Main.h Main.cpp MainShell.h QmlMainShell.h QmlMainShell.cpp
        utils/mobileUtils/OrientationSurface.h
        utils/mobileUtils/OrientationManager.h utils/mobileUtils/OrientationManager.cpp
        utils/mobileUtils/WindowOrientationSurface.h
        utils/mobileUtils/WindowOrientationSurface.cpp
        VarnQmlTypes.h
        component/FontScale.h component/FontScale.cpp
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
        component/downloader/webdownload/SavedDownloadRemoval.h
        component/downloader/webdownload/SavedDownloadRemoval.cpp
        component/downloader/webdownload/processQueue.h
        component/downloader/webdownload/processQueue.cpp
        component/downloader/webdownload/EntryName.h
        component/downloader/webdownload/EntryName.cpp
        component/downloader/webdownload/QueueEntryModel.h
        component/downloader/webdownload/QueueEntryModel.cpp
        component/downloader/webdownload/QueueRunState.h
        component/downloader/webdownload/QueueRunState.cpp
        component/downloader/webdownload/addQueue.h
        component/downloader/webdownload/addQueue.cpp
        component/downloader/webdownload/viewQueue.h
        component/downloader/webdownload/viewQueue.cpp
        component/downloader/progressBar/progressBar.h
        component/downloader/progressBar/progressBar.cpp
        component/popup/ErrorLogPopup.h component/popup/ErrorLogPopup.cpp
        component/popup/PopupOpener.h component/popup/PopupOpener.cpp
        utils/mobileUtils/view/updaterPopup.h utils/mobileUtils/view/updaterPopup.cpp
)
target_include_directories(varnui PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The generated type registrations include each registered header by its bare file name.
target_include_directories(varnui PRIVATE component component/popup utils/mobileUtils/view
                           component/downloader/webdownload component/downloader/progressBar)
target_link_libraries(varnui PUBLIC Qt6::Quick Qt6::QuickControls2 varncore varnchannel varnbackground
                      varnintents varnnotify)

qt_add_executable(varn main.cpp)
target_link_libraries(varn PRIVATE varnui varnuiplugin Qt6::Widgets)
if(NOT ANDROID)
    target_link_libraries(varn PRIVATE varnnotifydbus)
endif()

# The Android package (androiddeployqt). Nothing here is built for the desktop.
if(ANDROID)
    target_sources(varnui PRIVATE
        utils/mobileUtils/android/AndroidIntents.h utils/mobileUtils/android/AndroidIntents.cpp)
    # In the app's own library: nothing references JNI_OnLoad, so from a static library the
    # linker would drop it.
    target_sources(varn PRIVATE utils/mobileUtils/android/AndroidLaunchBridge.cpp)
    # The package holds no installation folder: its read-only files are resources (Paths).
    file(GLOB VARN_UPDATE_DESCRIPTORS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/update/*.xml)
    if(VARN_UPDATE_DESCRIPTORS)
        qt_add_resources(varn varninstall PREFIX /varn/install BASE ${PROJECT_SOURCE_DIR}
                         FILES ${VARN_UPDATE_DESCRIPTORS})
    endif()
    # 23 is the oldest Android that Qt 6.4 runs on; see README.md, Android.
    set_target_properties(varn PROPERTIES
        QT_ANDROID_PACKAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/android
        QT_ANDROID_MIN_SDK_VERSION 23
        QT_ANDROID_TARGET_SDK_VERSION 31
        QT_ANDROID_VERSION_NAME ${PROJECT_VERSION}
        QT_ANDROID_VERSION_CODE 1)
endif()
# The update descriptors beside the app: the installation folder is the executable's folder.
add_custom_target(varn_update_descriptors
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:varn>/update
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VARN_UPDATE_DESCRIPTORS}
            $<TARGET_FILE_DIR:varn>/update
    DEPENDS ${VARN_UPDATE_DESCRIPTORS}
    COMMENT "Copying the update descriptors beside varn")
add_dependencies(varn varn_update_descriptors)
install(TARGETS varn RUNTIME DESTINATION bin)
# Installed, they go to share/varn/update/, which Paths::installDirBeside finds from bin/.
install(FILES ${VARN_UPDATE_DESCRIPTORS} DESTINATION share/varn/update)
