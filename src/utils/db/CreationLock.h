#pragma once

#include <QString>

namespace varn::db {

// Lets processes that start at the same moment on a folder without a database take turns: the
// one that holds it creates the file whole (header, tables, version) before any other looks at
// it. Without it a second process would key the file while it is still empty, so with a salt of
// its own, and then fail on the first one's pages as if the password did not match.
//
// It is an exclusive flock on the folder of the file: nothing is created, an idle app holds
// nothing, and the kernel drops it when its process ends, however that happens. On a file
// system that cannot lock the folder it is not held, and opening goes on as it did without it.
class CreationLock {
public:
    // Waits until no other process holds the lock of `folder`.
    explicit CreationLock(const QString& folder);
    ~CreationLock();
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;

    void release();

private:
    int m_fd = -1;
};

} // namespace varn::db
