#pragma once

#include "utils/mobileUtils/OrientationSurface.h"

#include <QMetaObject>
#include <QPointer>
#include <QWindow>

class QScreen;

namespace varn::ui {

// The app's display surface: its window, on whatever screen the window is. The device's
// orientation is the screen's (a phone's sensor; on a desktop the screen's shape, which rarely
// changes), named relative to the screen's natural orientation; the display orientation is the
// window's content orientation. The screens' own layouts arrange themselves by width and height.
class WindowOrientationSurface : public OrientationSurface {
    Q_OBJECT
public:
    explicit WindowOrientationSurface(QWindow* window, QObject* parent = nullptr);

    bool reportsOrientation() const override;
    void setDisplayOrientation(Orientation orientation) override;
    // What the window's content orientation is now.
    Qt::ScreenOrientation displayOrientation() const;

    // The runtime's name of `orientation` on a screen whose natural orientation is `primary`,
    // and back. Qt::PrimaryOrientation (not known) is Unknown; Unknown, FaceUp and FaceDown give
    // Qt::PrimaryOrientation.
    static Orientation fromScreen(Qt::ScreenOrientation orientation, Qt::ScreenOrientation primary);
    static Qt::ScreenOrientation toScreen(Orientation orientation, Qt::ScreenOrientation primary);

private:
    void follow(QScreen* screen);

    QPointer<QWindow> m_window;
    QMetaObject::Connection m_screenOrientation;
};

} // namespace varn::ui
