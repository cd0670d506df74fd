#pragma once

#include "utils/mobileUtils/Intents.h"

namespace varn::ui {

// Intents on a desktop: the file goes to the desktop's default application for its type.
class DesktopIntents : public Intents {
public:
    void viewFile(const QString& nativePath) override;
    // A desktop has no package installer: the package goes where any file would.
    bool installPackage(const QString& nativePath) override;
};

} // namespace varn::ui
