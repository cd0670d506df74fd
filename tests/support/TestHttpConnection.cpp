/*
 * Reads one request head from a socket and streams the answer in bounded pieces. onReadyRead()
 * collects bytes up to the blank line, then respond() builds the answer, picks a possible fault,
 * queues the head and calls pump(). From there bytesWritten and the pace timer call pump() again
 * until m_sent reaches the limit and endBody() runs. m_responding ends the reading phase,
 * m_finished the writing phase.
 */
#include "TestHttpConnection.h"

#include <QTcpSocket>

namespace varn::test {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kQueuedLimit = 256 * 1024;
constexpr int kPaceTickMs = 10;

} // namespace

TestHttpConnection::TestHttpConnection(QTcpSocket* socket, TestServerState& state, QObject* parent)
    : QObject(parent), m_socket(socket), m_state(state) {
    m_socket->setParent(this);
    m_paceTimer.setSingleShot(true);
    connect(&m_paceTimer, &QTimer::timeout, this, &TestHttpConnection::pump);
    connect(m_socket, &QTcpSocket::readyRead, this, &TestHttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TestHttpConnection::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected may not be signalled again, so they are
    // picked up here.
    onReadyRead();
}

void TestHttpConnection::onReadyRead() {
    if (m_responding) {
        m_socket->readAll(); // one request per connection; anything later is not answered
        return;
    }
    m_input += m_socket->readAll();
    // The whole buffer is searched each time, since the blank line may be split between two reads.
    const qsizetype end = m_input.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_input.size() > kMaxHead) {
            closeWith("HTTP/1.1 431 Request Header Fields Too Large");
        }
        return;
    }
    m_responding = true;
    const auto request = TestRequest::parse(m_input.left(end));
    if (!request) {
        closeWith("HTTP/1.1 400 Bad Request");
        return;
    }
    // Logged before anything is answered, so a client that has its answer can rely on the log
    // entry.
    m_state.logRequest(*request);
    respond(*request);
}

void TestHttpConnection::respond(const TestRequest& request) {
    const auto resource = m_state.resource(request.pathWithoutQuery());
    m_response = TestHttpResponse::build(request, resource);
    if (m_response.resourceBody) {
        chooseFault(request, *resource);
    }
    m_socket->write(m_response.head);
    m_clock.start();
    pump();
}

void TestHttpConnection::chooseFault(const TestRequest& request, const TestResource& resource) {
    const QByteArray path = request.pathWithoutQuery();
    const qint64 length = m_response.length;
    // The length test comes before claimFault(), so a response too short to be cut claims nothing.
    // The length is that of the slice: with dropAfter 100, a 100-byte range is sent in full and a
    // 101-byte one is cut.
    if (resource.dropAfter >= 0 && resource.dropAfter < length &&
        m_state.claimFault(path, TestServerState::Fault::Drop)) {
        m_response.cutAfter = resource.dropAfter;
    } else if (resource.stallAfter >= 0 && resource.stallAfter < length &&
               m_state.claimFault(path, TestServerState::Fault::Stall)) {
        m_response.cutAfter = resource.stallAfter;
        m_response.stallAtCut = true;
    }
}

void TestHttpConnection::pump() {
    // bytesWritten keeps firing while the queue drains after the end, hence the m_finished test.
    // m_pumping makes a nested call harmless while writeBody() is advancing m_sent.
    if (m_finished || m_pumping || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    m_pumping = true;
    const qint64 limit = m_response.cutAfter >= 0 ? m_response.cutAfter : m_response.length;
    writeBody(limit);
    m_pumping = false;
    if (m_sent >= limit) {
        endBody();
    }
}

void TestHttpConnection::writeBody(qint64 limit) {
    // A full queue simply ends the loop; the next bytesWritten resumes it.
    while (m_sent < limit && m_socket->bytesToWrite() < kQueuedLimit) {
        const qint64 n = qMin(qMin(kChunk, limit - m_sent), paceAllowance());
        if (n <= 0) {
            // With an empty queue no bytesWritten would come, so only the timer can continue a
            // paced body.
            m_paceTimer.start(kPaceTickMs);
            return;
        }
        const qint64 written =
            m_socket->write(m_response.body.constData() + m_response.offset + m_sent, n);
        if (written <= 0) {
            return;
        }
        m_sent += written;
    }
}

qint64 TestHttpConnection::paceAllowance() const {
    if (m_response.bytesPerSecond <= 0) {
        return kChunk;
    }
    // The budget counts from the start of the response: at 1000 bytes/s, after 250 ms with 100
    // bytes sent, 150 more may go. Division rounds down, so a slow rate may wait several ticks for
    // one byte.
    return m_response.bytesPerSecond * m_clock.elapsed() / 1000 - m_sent;
}

// The response always ends the connection (the head says "Connection: close"); a stall leaves it
// open with nothing more to come. disconnectFromHost() sends what is queued before the FIN, so a
// drop delivers exactly `cutAfter` body bytes.
void TestHttpConnection::endBody() {
    m_finished = true;
    if (!m_response.stallAtCut) {
        m_socket->disconnectFromHost();
    }
}

void TestHttpConnection::closeWith(const QByteArray& statusLine) {
    m_responding = true;
    m_finished = true;
    m_socket->write(statusLine + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    m_socket->disconnectFromHost();
}

} // namespace varn::test
