/*
 * Gives each failure kind a fixed, lower-case English label, so DiskFull becomes "disk full".
 */
#include "downloadManager/FailureKind.h"

namespace varn {

QString failureKindName(FailureKind kind) {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // new kind that has no name here.
    switch (kind) {
    case FailureKind::NetworkExhausted:
        return QStringLiteral("network");
    case FailureKind::Rejected:
        return QStringLiteral("rejected");
    case FailureKind::ChangedFile:
        return QStringLiteral("changed file");
    case FailureKind::DiskFull:
        return QStringLiteral("disk full");
    case FailureKind::Storage:
        return QStringLiteral("storage");
    case FailureKind::InUse:
        return QStringLiteral("in use");
    case FailureKind::DamagedRecord:
        return QStringLiteral("damaged record");
    case FailureKind::Database:
        return QStringLiteral("database");
    case FailureKind::ChecksumMismatch:
        return QStringLiteral("checksum mismatch");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("unknown");
}

} // namespace varn
