#pragma once

#include <memory>

namespace varn::platform {

// A unique_ptr deleter for a QObject that may be let go of inside one of its own signals (or a
// slot one of them called): the object goes once control is back in its thread's event loop, or
// with its parent, whichever comes first. What must stop at once (a transfer, a timer) is stopped
// before the pointer lets go; until the object goes, it only waits.
struct LaterDelete {
    template <class T> void operator()(T* object) const { object->deleteLater(); }
};

template <class T> using LaterPtr = std::unique_ptr<T, LaterDelete>;

} // namespace varn::platform
