#pragma once

#include "TestHttpResponse.h"
#include "TestServerState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace varn::test {

// One accepted connection in the server thread: reads one request, logs it, streams the answer
// under flow control (never more than a bounded amount queued in the socket), then closes,
// drops or stalls. Deletes itself when the peer goes away.
class TestHttpConnection : public QObject {
    Q_OBJECT
public:
    TestHttpConnection(QTcpSocket* socket, TestServerState& state, QObject* parent);

private:
    void onReadyRead();
    void respond(const TestRequest& request);
    void chooseFault(const TestRequest& request, const TestResource& resource);
    void pump();
    void writeBody(qint64 limit);
    qint64 paceAllowance() const;
    void endBody();
    void closeWith(const QByteArray& statusLine);

    QTcpSocket* m_socket;
    TestServerState& m_state;
    QByteArray m_input;
    bool m_responding = false;
    bool m_finished = false;
    bool m_pumping = false;
    TestHttpResponse m_response;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_paceTimer;
};

} // namespace varn::test
