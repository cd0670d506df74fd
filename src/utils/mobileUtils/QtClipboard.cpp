/*
 * Forwards to the application clipboard in Clipboard mode, so the separate mouse selection on X11
 * stays untouched.
 */
#include "utils/mobileUtils/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace varn::ui {

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace varn::ui
