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
    QML_FILES
        Main.qml
        component/popup/ErrorLogPopup.qml
    SOURCES
        component/popup/ErrorLogPopup.h component/popup/ErrorLogPopup.cpp
)
target_include_directories(varnui PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The generated type registrations include each registered class's header by its bare name.
target_include_directories(varnui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/component/popup)
target_link_libraries(varnui PUBLIC Qt6::Quick Qt6::QuickControls2 varncore)

qt_add_executable(varn main.cpp)
target_link_libraries(varn PRIVATE varnui varnuiplugin)
