/*
 * Maps the kind of a download's failure to the exit status that scripts see.
 */
#include "cli/ExitCode.h"

namespace varn::cli {

ExitCode exitCodeFor(FailureKind kind) {
    switch (kind) {
    case FailureKind::NetworkExhausted:
        return EXIT_NETWORK;
    case FailureKind::Rejected:
        return EXIT_REFUSED;
    case FailureKind::ChangedFile:
        return EXIT_CHANGED_FILE;
    case FailureKind::DiskFull:
        return EXIT_DISK_FULL;
    case FailureKind::Storage:
        return EXIT_STORAGE;
    case FailureKind::InUse:
        return EXIT_IN_USE;
    case FailureKind::DamagedRecord:
        return EXIT_DAMAGED_RECORD;
    case FailureKind::Database:
        return EXIT_DATABASE;
    case FailureKind::ChecksumMismatch:
        return EXIT_CHECKSUM;
    }
    // Reached by a value without a case. Leaving out a default label lets compilers that check
    // enum switches point at a new kind.
    return EXIT_FAILED;
}

} // namespace varn::cli
