#pragma once

namespace varn::ui {

// What the app and the GUI tests set up alike before the first QML is loaded: the application's
// name (the window title and the tray tooltip show it) and the Material style.
void prepareApplication();

// Where the module's main QML file lives: the module is linked statically, so its files are
// resources under the module URI (Qt 6.4 has no loadFromModule).
inline constexpr const char* MAIN_QML_URL = "qrc:/Varn/Main.qml";

} // namespace varn::ui
