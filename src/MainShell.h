#pragma once

#include <QString>

class QObject;

namespace varn::ui {

class OrientationSurface;

// What start-up and the launch requests need from the app's window: its display surface, an
// anchor for pop-ups, the navigator and the message pop-up. The app's is QmlMainShell (the window
// of Main.qml); tests of Main use a fake.
class MainShell {
public:
    virtual ~MainShell() = default;

    // The surface whose orientation follows the device (may be null).
    virtual OrientationSurface* displaySurface() = 0;
    // The object pop-ups of the application are shown over (the update pop-up).
    virtual QObject* anchor() = 0;
    // The database could not be opened: says so over the current view (downloads still work).
    virtual void showStartupError(const QString& message) = 0;
    // Shows the download view: pushes it over the current view unless a download view is the
    // current view already, so the navigator never holds two on top of each other.
    virtual void pushDownloadView() = 0;
    // A modal message pop-up, centred over the current view, with no follow-up.
    virtual void showMessage(const QString& message) = 0;
    // Brings the window to the front (shown, restored, raised, active).
    virtual void bringUp() = 0;
};

} // namespace varn::ui
