/*
 * Translates between a screen's absolute orientation and the device-relative names, using quarter
 * turns counted clockwise from portrait. Screen changes come in through follow, are named by
 * fromScreen and leave as orientationChanged; setDisplayOrientation goes the other way through
 * toScreen to the window. Window and screen may be missing at any time, so the methods check for
 * them first.
 */
#include "utils/mobileUtils/WindowOrientationSurface.h"

#include <QScreen>

namespace varn::ui {
namespace {

// The orientations in clockwise order of their angles from portrait.
constexpr Qt::ScreenOrientation CLOCKWISE[] = {Qt::PortraitOrientation, Qt::LandscapeOrientation,
                                               Qt::InvertedPortraitOrientation,
                                               Qt::InvertedLandscapeOrientation};

// The index in CLOCKWISE is the number of quarter turns from portrait: landscape gives 1.
// Qt::PrimaryOrientation is not in the table and gives -1, which callers must test before
// calculating with it.
int quarterTurns(Qt::ScreenOrientation orientation) {
    for (int i = 0; i < 4; ++i) {
        if (CLOCKWISE[i] == orientation)
            return i;
    }
    return -1;
}

} // namespace

WindowOrientationSurface::WindowOrientationSurface(QWindow* window, QObject* parent)
    : OrientationSurface(parent), m_window(window) {
    if (!window)
        return;
    // A window can move between screens, so the subscription to the screen has to be renewed on
    // each move.
    connect(window, &QWindow::screenChanged, this, &WindowOrientationSurface::follow);
    follow(window->screen());
}

bool WindowOrientationSurface::reportsOrientation() const {
    return m_window && m_window->screen();
}

void WindowOrientationSurface::setDisplayOrientation(Orientation orientation) {
    if (!m_window || !m_window->screen())
        return;
    const Qt::ScreenOrientation target =
        toScreen(orientation, m_window->screen()->primaryOrientation());
    // Qt::PrimaryOrientation is toScreen's answer for "no orientation"; the window then keeps the
    // one it has.
    if (target != Qt::PrimaryOrientation)
        m_window->reportContentOrientationChange(target);
}

Qt::ScreenOrientation WindowOrientationSurface::displayOrientation() const {
    return m_window ? m_window->contentOrientation() : Qt::PrimaryOrientation;
}

OrientationSurface::Orientation
WindowOrientationSurface::fromScreen(Qt::ScreenOrientation orientation,
                                     Qt::ScreenOrientation primary) {
    const int turns = quarterTurns(orientation);
    const int natural = quarterTurns(primary);
    if (turns < 0 || natural < 0)
        return Orientation::Unknown;
    // Adding 4 keeps the difference from going negative, as % would keep the sign. Portrait on a
    // landscape screen: (0 - 1 + 4) % 4 = 3, which is RotatedLeft.
    switch ((turns - natural + 4) % 4) {
    case 0:
        return Orientation::Default;
    case 1:
        return Orientation::RotatedRight;
    case 2:
        return Orientation::UpsideDown;
    default:
        return Orientation::RotatedLeft;
    }
}

Qt::ScreenOrientation WindowOrientationSurface::toScreen(Orientation orientation,
                                                         Qt::ScreenOrientation primary) {
    const int natural = quarterTurns(primary);
    if (natural < 0)
        return Qt::PrimaryOrientation;
    int offset = 0;
    switch (orientation) {
    case Orientation::Default:
        offset = 0;
        break;
    case Orientation::RotatedRight:
        offset = 1;
        break;
    case Orientation::UpsideDown:
        offset = 2;
        break;
    case Orientation::RotatedLeft:
        offset = 3;
        break;
    case Orientation::Unknown:
    case Orientation::FaceUp:
    case Orientation::FaceDown:
        return Qt::PrimaryOrientation;
    }
    // The inverse of fromScreen: RotatedLeft on a landscape screen is (1 + 3) % 4 = 0, portrait
    // again.
    return CLOCKWISE[(natural + offset) % 4];
}

void WindowOrientationSurface::follow(QScreen* screen) {
    // Without this, a window that has moved would go on reporting its former screen's changes too.
    // On the first call the handle is empty and nothing happens.
    disconnect(m_screenOrientation);
    m_screenOrientation = {};
    if (!screen)
        return;
    m_screenOrientation =
        connect(screen, &QScreen::orientationChanged, this,
                [this, screen](Qt::ScreenOrientation orientation) {
                    // The captured screen is also the sender, so the connection ends with it and
                    // the pointer is valid whenever this runs.
                    emit orientationChanged(fromScreen(orientation, screen->primaryOrientation()));
                });
}

} // namespace varn::ui
