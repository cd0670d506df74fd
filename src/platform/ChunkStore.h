#pragma once

#include <QSet>
#include <QString>

namespace varn::platform {

// The private folder of chunk files, which survives restarts. Each process keeps the files it
// makes in a folder of its own under the chunk folder and holds a lock on that folder for its
// lifetime, so a sweep by another process (the app and varn-cli may run together) can tell
// files of a live process from leftovers of a dead one.
class ChunkStore {
public:
    static ChunkStore& instance();

    // A new, empty, uniquely named file in this process's folder. Throws VarnError.
    QString createFile();
    // Moves an existing chunk file into this process's folder (so its old path is gone) and
    // returns its new path. Throws VarnError when it cannot.
    QString adopt(const QString& path);
    // Deletes the chunk files of processes that are gone, except those named in `keep`;
    // returns how many were deleted.
    int sweep(const QSet<QString>& keep);

    QString processDir();

private:
    ChunkStore() = default;
    ~ChunkStore();
    void ensureProcessDir();

    QString m_root;
    QString m_dir;
    int m_lockFd = -1;
};

} // namespace varn::platform
