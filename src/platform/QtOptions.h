#pragma once

#include <QStringList>

namespace varn::platform {

// The arguments of a start without the options that Qt's application object takes for itself
// (-platform NAME, -style=NAME, -reverse, ...). A start that forwards its arguments to the
// running app ends before any application object exists to remove them, so it removes them
// here: the running app then sees the same arguments as a first start does.
QStringList withoutQtOptions(const QStringList& arguments);

} // namespace varn::platform
