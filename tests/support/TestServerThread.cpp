/*
 * Runs a QTcpServer on a free loopback port in a thread of its own and hands the port to the
 * starter through a semaphore.
 */
#include "TestServerThread.h"

#include "TestHttpConnection.h"

#include <QTcpServer>

namespace varn::test {

TestServerThread::TestServerThread(TestServerState& state) : m_state(state) {}

quint16 TestServerThread::startListening() {
    start();
    m_ready.acquire();
    return m_port;
}

void TestServerThread::run() {
    QTcpServer server;
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    m_port = listening ? server.serverPort() : 0;
    // Released on failure too, after the port is stored; otherwise startListening() would wait
    // forever.
    m_ready.release();
    if (!listening) {
        return;
    }
    connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            new TestHttpConnection(socket, m_state, &server);
        }
    });
    exec();
}

} // namespace varn::test
