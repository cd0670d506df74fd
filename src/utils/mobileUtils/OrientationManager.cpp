/*
 * Passes a surface's orientation reports back to it as display orientations, filtering out those a
 * display cannot take. The subscription handle is the only record of whether following is on, and
 * setAppStage branches on it.
 */
#include "utils/mobileUtils/OrientationManager.h"

namespace varn::ui {

OrientationManager::OrientationManager() = default;

OrientationManager::~OrientationManager() {
    disconnect(m_subscription);
}

void OrientationManager::setAppStage(OrientationSurface* surface) {
    // While following, the argument is ignored, so switching to another surface takes two calls:
    // the first ends the following, the second keeps the new surface.
    if (m_subscription) {
        disconnect(m_subscription);
        m_subscription = {};
        return;
    }
    m_surface = surface;
    if (surface && surface->reportsOrientation())
        m_subscription = connect(surface, &OrientationSurface::orientationChanged, this,
                                 &OrientationManager::onOrientationChanged);
}

bool OrientationManager::isDisplayOrientation(Orientation orientation) {
    switch (orientation) {
    case Orientation::Default:
    case Orientation::RotatedLeft:
    case Orientation::RotatedRight:
    case Orientation::UpsideDown:
        return true;
    case Orientation::Unknown:
    case Orientation::FaceUp:
    case Orientation::FaceDown:
        break;
    }
    return false;
}

void OrientationManager::onOrientationChanged(Orientation orientation) {
    if (m_surface && isDisplayOrientation(orientation))
        m_surface->setDisplayOrientation(orientation);
}

} // namespace varn::ui
