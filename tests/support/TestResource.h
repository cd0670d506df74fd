#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace varn::test {

// What TestHttpServer answers for one path. The defaults describe a well-behaved server; every
// other field switches on one misbehaviour that the engine has to survive.
struct TestResource {
    QByteArray body;
    // Honour "Range: bytes=a-b", "bytes=a-" and "bytes=-n" with 206 + Content-Range; when false
    // the Range header is ignored and the whole body comes back with 200.
    bool ranges = true;
    // When false: no Content-Length and no total; the body ends when the connection closes and a
    // partial answer says "Content-Range: bytes a-b/*".
    bool sendLength = true;
    // Say "Content-Range: bytes a-b/*" while still sending Content-Length.
    bool unknownTotal = false;
    QByteArray contentDisposition; // sent when non-empty
    QByteArray contentEncoding;    // sent when non-empty; the body is not encoded
    // Non-zero: answer this status with a short text body instead of the resource.
    int status = 0;
    // Non-empty: answer 401 (asking for Basic credentials) unless the request's Authorization
    // header is exactly this value.
    QByteArray authorization;
    // Non-empty: answer 302 with this Location (a path or an absolute URL). `status` wins.
    QByteArray redirectTo;
    // Close the connection after this many body bytes, for the first `dropCount` responses whose
    // body is longer than that (-1: every one). HEAD answers are never dropped.
    qint64 dropAfter = -1;
    int dropCount = -1;
    // Send nothing more after this many body bytes but keep the connection open until the client
    // or the server goes away; counted like the drops. A response already chosen for a drop is
    // not also stalled.
    qint64 stallAfter = -1;
    int stallCount = -1;
    // Pace each response to this many body bytes per second (0: full speed).
    qint64 bytesPerSecond = 0;
    // One slow connection among fast ones: a partial answer whose range starts at
    // `slowRangeStart` is paced to `slowBytesPerSecond` instead.
    qint64 slowRangeStart = -1;
    qint64 slowBytesPerSecond = 0;
    // Lie about ranges: serve and announce a range that starts this many bytes away from the one
    // asked for (clamped to the body).
    qint64 rangeStartSkew = 0;
    // Non-empty: the total that a partial answer's Content-Range names instead of the real size
    // (a server lying about its size).
    QByteArray claimedTotal;
    // Sent verbatim and in this order on every answer for the path, duplicates included.
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
};

} // namespace varn::test
