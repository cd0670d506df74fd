/*
 * Keeps the resources, fault counts and request log behind one mutex that is held for a single
 * call at a time. Readers get copies, so no reference into the hash or the log outlives the lock.
 */
#include "TestServerState.h"

#include <QMutexLocker>

namespace varn::test {

void TestServerState::setResource(const QByteArray& path, const TestResource& resource) {
    QMutexLocker lock(&m_mutex);
    m_entries.insert(path, Entry{resource});
}

std::optional<TestResource> TestServerState::resource(const QByteArray& path) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd()) {
        return std::nullopt;
    }
    return it->resource;
}

bool TestServerState::claimFault(const QByteArray& path, Fault fault) {
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(path);
    if (it == m_entries.end()) {
        return false;
    }
    const bool drop = fault == Fault::Drop;
    const int limit = drop ? it->resource.dropCount : it->resource.stallCount;
    int& used = drop ? it->drops : it->stalls;
    // A negative limit never runs out. With dropCount 1 the first claim finds 0 used and gets
    // true; the second finds 1 >= 1 and gets false.
    if (limit >= 0 && used >= limit) {
        return false;
    }
    ++used;
    return true;
}

void TestServerState::logRequest(const TestRequest& request) {
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

QList<TestRequest> TestServerState::requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void TestServerState::clearRequests() {
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

} // namespace varn::test
