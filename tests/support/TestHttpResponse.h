#pragma once

#include "TestRequest.h"
#include "TestResource.h"

#include <QByteArray>
#include <optional>

namespace varn::test {

// One answer, ready to stream: the head, and which slice of which body follows it.
struct TestHttpResponse {
    QByteArray head;
    QByteArray body; // shares the resource's buffer; only [offset, offset + length) is sent
    qint64 offset = 0;
    qint64 length = 0;       // body bytes to send (0 for HEAD)
    qint64 cutAfter = -1;    // > -1: stop after this many body bytes (a drop or a stall)
    bool stallAtCut = false; // at the cut keep the connection open instead of closing it
    qint64 bytesPerSecond = 0;
    bool resourceBody = false; // the body is the resource (drops, stalls and pacing apply)

    // The answer to `request` for `resource` (nullopt: no such path). Faults are not decided
    // here; the connection claims them from the shared state.
    static TestHttpResponse build(const TestRequest& request,
                                  const std::optional<TestResource>& resource);
};

} // namespace varn::test
