#pragma once

#include "platform/SingleInstance.h"
#include "utils/mobileUtils/OrientationSurface.h"

#include <QMetaObject>
#include <QPointer>

namespace varn::ui {

// Makes the display follow the device's orientation. Start-up hands it the app's display surface
// once (appStage); from then on every orientation change of the device that is an orientation of
// the display (default, rotated left, rotated right, upside down) becomes the display's
// orientation, and any other reported value (unknown, face up, face down) changes nothing.
//
// Setting appStage while no subscription exists keeps the surface and, if the surface reports an
// orientation, follows it. Setting it while following ends the following and keeps the surface
// held before. The surface is held, not owned; when it goes, the following ends with it.
//
// One object per process: instance(); a second construction throws "Singelton error".
class OrientationManager : public QObject, public SingleInstance<OrientationManager> {
    Q_OBJECT
public:
    using Orientation = OrientationSurface::Orientation;

    OrientationManager();
    ~OrientationManager() override;

    // The app only sets it; surface() is for tests.
    void setAppStage(OrientationSurface* surface);
    OrientationSurface* surface() const { return m_surface; }
    bool isFollowing() const { return bool(m_subscription); }

    // True for the four orientations a display can take.
    static bool isDisplayOrientation(Orientation orientation);

private:
    void onOrientationChanged(Orientation orientation);

    QPointer<OrientationSurface> m_surface;
    QMetaObject::Connection m_subscription;
};

} // namespace varn::ui
