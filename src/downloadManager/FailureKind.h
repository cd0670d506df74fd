#pragma once

#include <QMetaType>
#include <QString>

namespace varn {

// Why a download stopped on its own. The text beside it is for people; a front end decides by
// the kind whether what was fetched is worth keeping (it always is, except for a Rejected or
// ChangedFile answer, where the bytes may belong to another file, and a ChecksumMismatch, where
// they are not the file the user asked for) and what to tell the user.
enum class FailureKind {
    NetworkExhausted, // the retries of a part or of the probe are used up
    Rejected,         // the server refused in a way no retry can mend (a 4xx, ranges ignored)
    ChangedFile,      // the file behind the URL is not the one the bytes came from
    DiskFull,         // no room for the file, or the free space fell under the reserve
    Storage,          // a file or folder could not be made, opened or written (not for room)
    InUse,            // another process is working on this saved download
    DamagedRecord,    // a saved download's record cannot be resumed: damaged, or it names files
                      // that are not its own
    Database,         // the record could not be read or written
    ChecksumMismatch, // the assembled file's digest is not the one the user expected
};

QString failureKindName(FailureKind kind);

} // namespace varn

Q_DECLARE_METATYPE(varn::FailureKind)
