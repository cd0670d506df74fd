#pragma once

#include "platform/VarnError.h"

#include <memory>

namespace varn::db {

// The single-instance rule of the layer's classes: instance() makes the object on first use,
// and constructing a second live object throws "Singelton error". release() ends the object
// (the end of a run); a later instance() starts a fresh one.
template <class T> class SingleInstance {
public:
    static T& instance() {
        std::unique_ptr<T>& held = slot();
        if (!held)
            held = std::make_unique<T>();
        return *held;
    }
    static bool exists() { return bool(slot()); }
    static void release() { slot().reset(); }

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

protected:
    SingleInstance() {
        if (s_live)
            throw VarnError(QStringLiteral("Singelton error"));
        s_live = true;
    }
    ~SingleInstance() { s_live = false; }

private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> held;
        return held;
    }
    static inline bool s_live = false;
};

} // namespace varn::db
