#pragma once

#include "downloadManager/FileValidator.h"
#include "platform/HttpTypes.h"

namespace varn {

// Decides, before any byte is written, whether a response may fill a chunk's file. A chunk takes
// a 206 whose Content-Range starts at the byte asked for, ends at the last byte of the range
// (or earlier only for the no-length chunk) and, where the size is known, names that total. A
// 200 (the server ignores ranges) is the whole file from byte 0: a chunk that starts at byte 0
// takes it from its start, dropping what it held; any other chunk cannot use it. An answer whose
// ETag or modification time says another version of the file than the probe saw is refused,
// whatever its range: its bytes would be spliced into the other version's.
struct ChunkResponsePolicy {
    quint64 fromByte = 0;
    quint64 toByte = 0;
    quint64 firstByte = 0;     // fromByte + bytes already held
    quint64 expectedTotal = 0; // 0: unknown
    bool openEnded = false;    // the no-length chunk
    FileValidator validator;   // the version the download's other bytes are of; empty: unknown

    platform::SinkDecision decide(const platform::HttpResponse& response) const;
    // Whether a refusal may be cured by asking again (a server error) or not (a 4xx, a size or
    // range the server will keep answering).
    static bool isRetryable(const platform::HttpFailure& failure);

private:
    platform::SinkDecision decidePartial(const platform::HttpResponse& response) const;
    platform::SinkDecision decideWhole(const platform::HttpResponse& response) const;
    qint64 rangeLength() const { return static_cast<qint64>(toByte - fromByte + 1); }
};

} // namespace varn
