#pragma once

#include "TestRequest.h"
#include "TestResource.h"

#include <QHash>
#include <QMutex>
#include <optional>

namespace varn::test {

// What the test thread and the server thread share: the resources by path, how many drops and
// stalls each has handed out, and the request log. Every member takes the one mutex.
class TestServerState {
public:
    enum class Fault { Drop, Stall };

    // Replaces the resource and restarts its drop and stall counts.
    void setResource(const QByteArray& path, const TestResource& resource);
    std::optional<TestResource> resource(const QByteArray& path) const;
    // True when this response is one of the `dropCount` / `stallCount` that get the fault.
    bool claimFault(const QByteArray& path, Fault fault);

    void logRequest(const TestRequest& request);
    QList<TestRequest> requests() const;
    void clearRequests();

private:
    struct Entry {
        TestResource resource;
        int drops = 0;
        int stalls = 0;
    };

    mutable QMutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
    QList<TestRequest> m_requests;
};

} // namespace varn::test
