/*
 * Ties the shared state to the thread that serves from it and gives tests access to both. The
 * constructor creates the state first because the thread keeps a reference to it, and the
 * destructor joins the thread before either is destroyed. Configuration and log calls go straight
 * to the state.
 */
#include "TestHttpServer.h"

#include "TestServerState.h"
#include "TestServerThread.h"

#include <cstring>

namespace varn::test {

TestHttpServer::TestHttpServer()
    : m_state(std::make_unique<TestServerState>()),
      m_thread(std::make_unique<TestServerThread>(*m_state)) {
    m_port = m_thread->startListening();
}

TestHttpServer::~TestHttpServer() {
    m_thread->quit();
    m_thread->wait();
}

QString TestHttpServer::url(const QString& path) const {
    // The path is inserted last, so percent escapes in it, such as "%20", are not taken for
    // placeholders.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void TestHttpServer::setResource(const QString& path, const TestResource& resource) {
    m_state->setResource(path.toUtf8(), resource);
}

QList<TestRequest> TestHttpServer::requests() const {
    return m_state->requests();
}

QList<TestRequest> TestHttpServer::requests(const QString& path) const {
    const QByteArray key = path.toUtf8();
    QList<TestRequest> matching;
    for (const TestRequest& request : m_state->requests()) {
        if (request.pathWithoutQuery() == key) {
            matching.append(request);
        }
    }
    return matching;
}

void TestHttpServer::clearRequests() {
    m_state->clearRequests();
}

// splitmix64: every 8 bytes come from a fresh 64-bit state step.
QByteArray TestHttpServer::makeBody(qint64 size, quint32 seed) {
    QByteArray body(size, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull * (quint64(seed) + 1);
    for (qint64 i = 0; i < size; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The last step copies only what is left: a size of 20 takes 8, 8 and 4 bytes.
        std::memcpy(body.data() + i, &z, size_t(qMin<qint64>(8, size - i)));
    }
    return body;
}

} // namespace varn::test
