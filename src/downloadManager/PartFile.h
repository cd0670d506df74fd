#pragma once

#include "platform/FileNote.h"
#include "platform/SpaceGuard.h"
#include "platform/UniqueFd.h"

#include <QString>
#include <functional>
#include <memory>

namespace varn {

// The one file that every chunk of a download writes into, each at its own offsets, under a
// hidden temporary name (".varn-XXXXXX.part") in the destination folder, so that finishing the
// download costs a link (or a rename) on the same file system. This object holds an exclusive lock
// on the file for as long as it lives: the lock tells other processes (and the sweep at start) that
// the file is in use, and taking it is how a process claims a saved download. The lock goes with
// the process, so a killed process leaves a file that the next one can claim.
class Preallocation;

class PartFile {
public:
    static constexpr char PREFIX[] = ".varn-";
    static constexpr char SUFFIX[] = ".part";

    // A new, locked part file in `folder`; when size > 0 its room is reserved where the file
    // system allows, in the background (Preallocation): the call returns at once. Throws
    // DownloadError (Storage).
    static std::unique_ptr<PartFile> create(const QString& folder, quint64 size);
    // Locks an existing part file. Returns nullptr when it is missing; throws DownloadError
    // (InUse when another process holds it, Storage when it cannot be opened).
    static std::unique_ptr<PartFile> claim(const QString& path);
    // Whether a live process holds the file's lock (false for a missing file).
    static bool isLocked(const QString& path);
    static bool isPartFileName(const QString& fileName);

    ~PartFile();
    // The guard that writes into this file carry (HttpRequestOptions::spaceGuard): on until the
    // file's whole room is reserved, for good when it never is (an unknown size, a claimed file).
    const std::shared_ptr<platform::SpaceGuard>& spaceGuard() const { return m_guard; }
    // For a file that was claimed: reserves in the background the room a file of `size` bytes
    // still lacks, when that fits the free space less `keepFree`; otherwise nothing is reserved
    // and the space guard keeps `keepFree` free while the bytes arrive. Nothing when a
    // reservation was started already or the size is unknown (0).
    void reserveRoom(quint64 size, quint64 keepFree);
    // Flushes the bytes written so far to the disk; blocking. A record or manifest may claim
    // bytes only once they are flushed: after a power loss unflushed ones may read back as
    // zeros. Throws DownloadError.
    void sync() const;
    // A descriptor of the file of its own, for a flush on another thread (flush()); null when
    // none can be made.
    std::shared_ptr<platform::UniqueFd> syncHandle() const;
    // fdatasync, or what a test put in its place; returns 0 or an errno value. Any thread.
    static int flush(int fd);
    // A test's stand-in for fdatasync (empty: the real one), to see what was flushed when.
    static void setFlushForTesting(std::function<int(int fd)> flush);
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return m_path; }
    qint64 size() const;
    // The file has its final name already (the temporary name is a second one): finalize ran to
    // its end in a process that died before its record went, so every byte is there.
    bool isFinished() const;
    // The file has no name any more (someone deleted it); its bytes live while this object does.
    bool isUnlinked() const;
    // A new, locked part file beside this one holding the same bytes: for a part file whose name
    // was deleted, which would otherwise take its bytes with this process. Throws DownloadError.
    std::unique_ptr<PartFile> copyAsNew() const;
    // Throws DownloadError.
    void cutTo(quint64 length);
    // Deleted when this object goes, unless a saved record or a finished file needs it.
    void setDeleteOnClose(bool remove) { m_deleteOnClose = remove; }
    bool deletesOnClose() const { return m_deleteOnClose; }

    // Blocking (run it off the event thread). Cuts the file to `length` (when >= 0), flushes it
    // to the disk and gives it the first free name of "fileName", "fileName (1)", ... in
    // `folder`, never replacing a file; a name that already is this file (finished by a process
    // that died before its record went) is taken as it is. Returns the name written. Where the
    // file system has links the temporary name stays a second name of the file until this
    // object goes (path() keeps it); elsewhere it is gone at once (path() is empty). Throws
    // DownloadError; the part file is then as it was.
    QString finalize(const QString& folder, const QString& fileName, qint64 length);

private:
    PartFile(QString path, platform::UniqueFd fd);
    void stopPreallocation();
    QString moveTo(const QString& folder, const QString& fileName);
    QString copyInto(const QString& folder, const QString& fileName);

    QString m_path;
    platform::UniqueFd m_fd;
    bool m_deleteOnClose = true;
    bool m_linked = false;     // finished by a link: the temporary name is a second name
    platform::FileNote m_note; // names the file as this process's until this object goes
    std::shared_ptr<platform::SpaceGuard> m_guard = std::make_shared<platform::SpaceGuard>();
    std::unique_ptr<Preallocation> m_preallocation;
};

} // namespace varn
