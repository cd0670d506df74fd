#pragma once

#include "utils/mobileUtils/Clipboard.h"

namespace varn::ui {

// The system clipboard through the Qt application (QGuiApplication::clipboard()); on Android Qt
// hands it to the system's clipboard service. Needs the application object.
class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text) override;
};

} // namespace varn::ui
