#pragma once

#include "platform/SpaceGuard.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace varn::platform {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The final response's status line and headers (never a redirect's), in the order received.
struct HttpResponse {
    int code = 0;
    QString finalUrl;
    HttpHeaders headers;

    // Last value of a header (a header sent twice counts by its last value); names compare
    // without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // How long the server asked to be left alone ("Retry-After" in seconds or as an HTTP date,
    // never negative); nothing when it did not say or said it in a form that does not parse.
    std::optional<qint64> retryAfterSeconds() const;
};

// Why a request ended without completing. Only `Network` is worth retrying as it stands.
struct HttpFailure {
    enum Kind {
        Network,     // connection refused or dropped, DNS, timeout, short body, stalled transfer
        Permanent,   // asking again gets the same answer: a redirect to a scheme other than http
                     // or https, too many redirects, a certificate that does not verify
        Rejected,    // the response was refused by the request's acceptor (see SinkDecision)
        WriteFailed, // the sink file could not be written (disk full); the file keeps what was
                     // acknowledged
        Encoding,    // the server compressed the body although identity was asked for
    };
    Kind kind = Network;
    int status = 0; // response status when one was received
    QString message;
    qint64 sinkBytes = 0;
    int osError = 0;          // WriteFailed: the errno of the failed write or open
    bool fileChanged = false; // Rejected: the acceptor saw another file than the one asked for
    std::optional<qint64> retryAfterSeconds{}; // Rejected: the answer's Retry-After
};

// What to do with a response's body, decided on the I/O thread before any byte is written.
struct SinkDecision {
    bool accept = true;
    bool truncate = false;    // drop what the sink file holds and write the body from its start
    qint64 limit = -1;        // the sink never grows past this many bytes (-1: no limit); reaching
                              // it ends the transfer as complete
    QString reason;           // why it was refused (when !accept)
    bool fileChanged = false; // refused because the answer describes another file
};

// Called on the I/O thread with the final response; must not touch event-thread state.
using SinkAcceptor = std::function<SinkDecision(const HttpResponse&)>;

struct HttpRequestOptions {
    QString url; // may hold blanks and non-ASCII characters; encoded for transport
    HttpHeaders headers;
    QString sinkPath; // the body goes to this file; empty: keep it in memory
    // >= 0: the sink is the region of sinkPath that starts here; the body is written at
    // sinkOffset + sinkHeld onwards and the sink's count starts at sinkHeld, whatever the file's
    // size (other regions belong to other requests). -1: append to sinkPath, whose size is the
    // count.
    qint64 sinkOffset = -1;
    qint64 sinkHeld = 0;
    // False: sinkPath must exist (a part file that other requests write too); a missing one fails
    // the request instead of being made anew with this request's bytes only.
    bool createSink = true;
    // When set and active: before each write the sink's file system must keep this much free
    // beyond the write, else the request fails (WriteFailed, ENOSPC) with the bytes before it.
    std::shared_ptr<const SpaceGuard> spaceGuard;
    qint64 memoryLimit = 65536; // memory sink: bytes kept (the rest is dropped)
    qint64 limit = -1;          // default limit when no acceptor decides otherwise
    SinkAcceptor acceptor;      // none: 2xx accepted, anything else not written to the sink
    // A POST of this body instead of a GET (the body is copied when the transfer starts).
    std::optional<QByteArray> postBody;
    // The schemes the request and its redirects may use, as libcurl takes them.
    QByteArray protocols = "http,https";
    bool followRedirects = true;
};

} // namespace varn::platform

Q_DECLARE_METATYPE(varn::platform::HttpResponse)
Q_DECLARE_METATYPE(varn::platform::HttpFailure)
