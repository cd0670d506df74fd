#pragma once

#include <QString>

class QObject;
class QQmlEngine;

namespace varn::ui {

// What the app and the GUI tests set up alike before the first QML is loaded: the application's
// name (the window title and the tray tooltip show it) and the Material style.
// Once per process, before the first engine exists.
void prepareApplication();

// Start-up step 2: starts the update check, whose pop-up shows over `anchor`. The
// update manager fills this in; until then it does nothing. It must not throw: whatever fails in
// the update check must not keep the rest of start-up from running.
void startUpdateCheck(QObject* anchor);

// Opens the database (the history, saved downloads and queues), recovers the downloads of a
// process that was killed and sweeps what no record names. Returns an error text naming the
// file, empty when it is open; on failure nothing is touched and downloads still work (they are
// not recorded).
QString openStore();
// Closes the database at the end of the run.
void closeStore();

// Every engine that loads the module: its qmldir is the resource :/Varn/qmldir, which the
// engine finds only with the resource root among its import paths (Qt 6.4 looks under
// /qt-project.org/imports). Without it a file outside the module's root folder cannot use the
// module's QML types.
void prepareEngine(QQmlEngine& engine);

// Where the module's main QML file lives: the module is linked statically, so its files are
// resources under the module URI (Qt 6.4 has no loadFromModule).
inline constexpr const char* MAIN_QML_URL = "qrc:/Varn/Main.qml";

} // namespace varn::ui
