#pragma once

#include <QString>

namespace varn {

// What the app says about itself: its name and the paths of its icon images (resources of the
// background-mode library). Read anew on every call, so a name set after start-up shows.
struct ApplicationDescriptor {
    static QString name();
    // 16 by 16: the tray icon.
    static QString iconImage16();
    // 32 by 32: the dock icon, where a runtime has one.
    static QString iconImage32();
};

} // namespace varn
