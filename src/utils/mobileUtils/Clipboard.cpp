/*
 * Chooses between an installed clipboard and a Qt one that is built on the first call to
 * current().
 */
#include "utils/mobileUtils/Clipboard.h"

#include "utils/mobileUtils/QtClipboard.h"

namespace varn::ui {

namespace {

Clipboard* installed = nullptr;

} // namespace

Clipboard& Clipboard::current() {
    static QtClipboard application;
    return installed != nullptr ? *installed : application;
}

void Clipboard::install(Clipboard* clipboard) {
    installed = clipboard;
}

} // namespace varn::ui
