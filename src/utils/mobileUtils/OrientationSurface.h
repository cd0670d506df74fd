#pragma once

#include <QObject>

namespace varn::ui {

// The display surface as orientation following needs it: whether it knows the device's
// orientation, its orientation changes, and setting the orientation of what it displays. The app
// uses WindowOrientationSurface (a window and its screen); tests drive a fake.
class OrientationSurface : public QObject {
    Q_OBJECT
public:
    // The orientations a device reports, as the runtime names them. Only the first four are
    // orientations of the display; the others (unknown, lying flat) say nothing about it.
    enum class Orientation {
        Default,
        RotatedLeft,
        RotatedRight,
        UpsideDown,
        Unknown,
        FaceUp,
        FaceDown
    };
    Q_ENUM(Orientation)

    using QObject::QObject;

    // True when the surface reports the device's orientation (and its changes).
    virtual bool reportsOrientation() const = 0;
    // Sets the orientation of the displayed content.
    virtual void setDisplayOrientation(Orientation orientation) = 0;

signals:
    // The device now has `orientation`.
    void orientationChanged(varn::ui::OrientationSurface::Orientation orientation);
};

} // namespace varn::ui
