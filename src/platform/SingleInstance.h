#pragma once

#include "platform/VarnError.h"

#include <QString>
#include <memory>

namespace varn {

// The rule for every class that exists once per process: the object is reached through the
// class-level instance(), which creates it on first use, and constructing a second object while
// one exists throws VarnError("Singelton error"). A class follows the rule by deriving from
// SingleInstance<Itself> and keeping its constructor public (so a second construction is caught
// here, not hidden by the compiler):
//
//     class dataBaseManager : public QObject, public varn::SingleInstance<dataBaseManager> {
//     public:
//         dataBaseManager();
//     };
//     dataBaseManager::instance().doSomething();
//
// The guard sits in this base, so it runs before any member of the class is built and a refused
// object leaves nothing behind. An object made by instance() lives until release() or the end of
// the process; an object made directly becomes the instance for as long as it lives. Header
// only, so any library can use it without linking this one. Not thread-safe: everything runs on
// the event thread.
template <typename T> class SingleInstance {
public:
    static inline const QString ERROR_TEXT = QStringLiteral("Singelton error");

    static T& instance() {
        if (s_current == nullptr)
            s_owned = std::make_unique<T>(); // its constructor registers it in s_current
        return *static_cast<T*>(s_current);
    }

    static bool exists() { return s_current != nullptr; }

    // Ends the object that instance() made (the end of a run); the next instance() makes a
    // fresh one. An object made directly is left to its owner.
    static void release() { s_owned.reset(); }

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

protected:
    SingleInstance() {
        if (s_current != nullptr)
            throw VarnError(ERROR_TEXT);
        s_current = this;
    }
    ~SingleInstance() {
        if (s_current == this)
            s_current = nullptr;
    }

private:
    // Kept as the base type: casting to T is only valid once T's constructor has finished.
    static inline SingleInstance* s_current = nullptr;
    static inline std::unique_ptr<T> s_owned;
};

} // namespace varn
