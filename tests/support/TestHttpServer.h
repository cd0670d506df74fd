#pragma once

#include "TestRequest.h"
#include "TestResource.h"

#include <QList>
#include <QString>
#include <memory>

namespace varn::test {

class TestServerState;
class TestServerThread;

// A loopback HTTP/1.1 server for the engine's tests. It serves from its own thread, so a test may
// block the main thread (QSignalSpy::wait, a blocking socket) while it answers. Every answer
// closes its connection and says "Connection: close". Configuration and the request log may be
// used from any thread.
class TestHttpServer {
public:
    TestHttpServer();  // listens on 127.0.0.1 at a free port; check isListening()
    ~TestHttpServer(); // closes every connection, stalled ones included, and joins the thread
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString url(const QString& path) const; // "http://127.0.0.1:PORT" + path

    // `path` has no query: "/f?x=1" is served by "/f". Unknown paths answer 404. Setting a
    // resource again restarts its drop and stall counts.
    void setResource(const QString& path, const TestResource& resource);
    QList<TestRequest> requests() const; // every request received, in arrival order
    QList<TestRequest> requests(const QString& path) const; // those whose path (sans query) match
    void clearRequests();

    // Deterministic pseudo-random bytes with no short period, so a body served from the wrong
    // offset never matches by accident.
    static QByteArray makeBody(qint64 size, quint32 seed);

private:
    std::unique_ptr<TestServerState> m_state;
    std::unique_ptr<TestServerThread> m_thread;
    quint16 m_port = 0;
};

} // namespace varn::test
