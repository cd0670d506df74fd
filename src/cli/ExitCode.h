#pragma once

#include "downloadManager/FailureKind.h"

namespace varn::cli {

// varn-cli's exit statuses, one per kind of failure, so that a script can tell a refused URL
// from an unreachable server or a full disk. Scripts rely on the numbers: a new kind takes a new
// number, and none is ever given another meaning. README.md and packaging/varn-cli.h2m list them.
enum ExitCode {
    EXIT_OK = 0,
    EXIT_FAILED = 1,      // any other failure: nothing to resume, an entry of a queue run not done
    EXIT_USAGE = 2,       // bad arguments
    EXIT_INTERRUPTED = 3, // stopped by a signal; what was fetched is saved to be resumed
    EXIT_IN_USE = 4,      // another process runs the queue or resumes the saved download
    EXIT_REFUSED = 5,     // the server refuses the URL (an HTTP error such as 404), or its answer
                          // cannot be used (a redirect loop, a certificate, a compressed body)
    EXIT_NETWORK = 6, // no answer: connection refused, unknown host, no network, retries used up
    EXIT_DISK_FULL = 7,
    EXIT_CHANGED_FILE = 8,    // the URL now serves another file than the bytes already fetched
    EXIT_STORAGE = 9,         // a file or folder could not be made, opened or written
    EXIT_DAMAGED_RECORD = 10, // a stored record is damaged: the saved download or queue it is
                              // cannot be resumed or run
    EXIT_DATABASE = 11,       // the database cannot be opened, read or written
    EXIT_CHECKSUM = 32, // get --checksum: the file's digest is not the one given; nothing was kept
};

ExitCode exitCodeFor(FailureKind kind);

} // namespace varn::cli
