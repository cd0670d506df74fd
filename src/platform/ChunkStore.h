#pragma once

#include "platform/FileNote.h"
#include "platform/SingleInstance.h"

#include <QSet>
#include <QString>
#include <functional>

namespace varn::platform {

// The private folder of crash manifests, of the notes that name the part files a process makes
// (FileNote), and of the chunk files of older builds and of chunks on their own; it survives
// restarts. Each process keeps its files in a folder of its own under the chunk folder and holds
// a lock on that folder for its lifetime, so a start (the app and varn-cli may run together) can
// tell files of a live process from leftovers of a dead one. Each folder's lock file names the
// home (and so the database) of the process that made it: two homes may share the chunk folder,
// and each recovers and sweeps only its own leftovers. One per process (instance()).
class ChunkStore : public SingleInstance<ChunkStore> {
public:
    // Whose a gone process's folder is.
    enum class Owner {
        ThisHome,
        // Made by an older build, which named no home: whose it is must be told from what it
        // holds, and what cannot be told is left alone.
        Unknown,
    };

    ChunkStore() = default;
    ~ChunkStore();

    // A new, empty, uniquely named file in this process's folder. Throws VarnError.
    QString createFile();
    // A note of a new name "prefix" + six random letters or digits + "suffix" in `folder`: the
    // caller creates that file exclusively (choosing another name when it exists) and keeps the
    // note for as long as the file is its own. Throws VarnError when no note can be written.
    FileNote noteNewFile(const QString& folder, const QString& prefix, const QString& suffix);
    // Calls `visit` for each folder of a gone process of this home or of no known home, holding
    // that folder's lock meanwhile, so no other process recovers or sweeps it too. Folders of
    // live processes and of other homes are left alone (one with nothing in it is removed).
    void forEachGoneFolder(const std::function<void(const QString& dir, Owner owner)>& visit);
    // After its leftovers were dealt with, inside `visit`: in a folder of this home, deletes the
    // chunk files that `keep` does not name, the files cut short while being written and notes
    // that name nothing; a folder of no known home keeps its files. A folder left with nothing
    // but its lock goes. Returns how many files were deleted.
    int sweepFolder(const QString& dir, Owner owner, const QSet<QString>& keep);
    // What the lock file of this home's folders holds: the home folder's canonical path.
    static QString homeIdentity();

    QString processDir();

private:
    void ensureProcessDir();

    QString m_root;
    QString m_home;
    QString m_dir;
    int m_lockFd = -1;
};

} // namespace varn::platform
