#pragma once

#include "platform/SingleInstance.h"

#include <QSet>
#include <QString>
#include <functional>

namespace varn::platform {

// The private folder of crash manifests (and of the chunk files of older builds and of chunks on
// their own), which survives restarts. Each process keeps the files it makes in a folder of its
// own under the chunk folder and holds a lock on that folder for its lifetime, so a sweep by
// another process (the app and varn-cli may run together) can tell files of a live process from
// leftovers of a dead one. One per process (instance()).
class ChunkStore : public SingleInstance<ChunkStore> {
public:
    ChunkStore() = default;
    ~ChunkStore();

    // A new, empty, uniquely named file in this process's folder. Throws VarnError.
    QString createFile();
    // Hands every file of a gone process that `isLeftover` picks (a crash manifest) to
    // `recover`, holding that process's folder locked meanwhile so no other process recovers it
    // too; a file that `recover` accepts is deleted. Returns how many were recovered.
    int recoverLeftovers(const std::function<bool(const QString& fileName)>& isLeftover,
                         const std::function<bool(const QString& path)>& recover);
    // Deletes the chunk files of processes that are gone, except those named in `keep`; a
    // folder that still holds a leftover that was not recovered stays. Returns how many files
    // were deleted.
    int sweep(const QSet<QString>& keep);

    QString processDir();

private:
    void ensureProcessDir();
    // Calls `visit` for each folder of a gone process, with that folder locked.
    void forEachDeadFolder(const std::function<void(const QString& dir)>& visit);

    QString m_root;
    QString m_dir;
    int m_lockFd = -1;
};

} // namespace varn::platform
