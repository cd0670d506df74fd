#pragma once

#include <QString>

namespace varn::ui {

// The runtime service that holds the system clipboard. The screens reach it through current();
// the app uses the Qt application's clipboard, tests install a recorder.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Empties the clipboard.
    virtual void clear() = 0;
    // Puts text on the clipboard as plain text, in place of what it held.
    virtual void setText(const QString& text) = 0;

    // The implementation in use: the one installed last, else the Qt application's.
    static Clipboard& current();
    // Makes clipboard the implementation in use (not owned; nullptr restores the Qt
    // application's). The caller keeps it alive while it is installed.
    static void install(Clipboard* clipboard);
};

} // namespace varn::ui
