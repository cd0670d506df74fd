# The touch front end: the QML module `Varn` (screen controllers and their QML files) and the
# `varn` executable, which holds main.cpp only so that GUI tests can link the module directly.
# Included from src/CMakeLists.txt, so relative paths are relative to src/ and the executable
# lands in the build tree's src/ folder.

qt_add_qml_module(varnui
    URI Varn
    VERSION 1.0
    STATIC
    # The module's qmldir must sit in a folder named after the URI for qmllint and the
    # QML import scanner to find it.
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Varn
    SOURCES
        VarnApplication.h VarnApplication.cpp
        VarnQmlTypes.h
    QML_FILES
        Main.qml
        component/VarnButton.qml
        component/placeholder/StartPage.qml
        component/placeholder/DownloadPlaceholderPage.qml
        component/placeholder/AppMark.qml
)
target_include_directories(varnui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(varnui PUBLIC Qt6::Quick Qt6::QuickControls2 varncore varnbackground)

qt_add_executable(varn main.cpp)
target_link_libraries(varn PRIVATE varnui varnuiplugin Qt6::Widgets)
