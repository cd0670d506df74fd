#pragma once

#include <QString>

class QObject;

namespace varn::ui {

// Makes the pop-up of the QML file at `qmlUrl` over `anchor` (a QML item, or a window: its
// content item), as a child of that item that deletes itself once it has closed. Returns
// nullptr, with a log line naming `what`, when there is nothing to open over or the file does
// not load. The caller sets it up and opens it.
QObject* makePopupOver(QObject* anchor, const QString& qmlUrl, const char* what);

} // namespace varn::ui
