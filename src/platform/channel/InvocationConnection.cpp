#include "platform/channel/InvocationConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>
#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <sys/types.h>

namespace varn::platform {
namespace {

// The arguments of a request body, or nothing when it is not a JSON array of texts.
std::optional<QStringList> parseBody(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : doc.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments << value.toString();
    }
    return arguments;
}

} // namespace

InvocationConnection::InvocationConnection(QLocalSocket* socket, qint64 maxBytes, int stepMs,
                                           QObject* parent)
    : QObject(parent), m_socket(socket), m_maxBytes(maxBytes), m_stepMs(stepMs) {
    m_socket->setParent(this);
    // Qt reads no more than one whole request ahead; what a sender pushes beyond that waits in
    // the system's buffer and is never held here.
    m_socket->setReadBufferSize(HEADER_BYTES + maxBytes);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InvocationConnection::drop);
    connect(m_socket, &QLocalSocket::readyRead, this, &InvocationConnection::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &InvocationConnection::drop);
    enter(Phase::Reading, m_stepMs);
    // Bytes that came with the connection are read from the event loop, like later ones.
    QMetaObject::invokeMethod(this, &InvocationConnection::onReadyRead, Qt::QueuedConnection);
}

QByteArray InvocationConnection::frame(const QStringList& arguments) {
    const QByteArray body =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray out(HEADER_BYTES, '\0');
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

QByteArray InvocationConnection::answerLine(const QString& refusal) {
    if (refusal.isEmpty())
        return ACCEPTED.toByteArray();
    QString oneLine = refusal;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    QByteArray reason = oneLine.toUtf8();
    if (reason.size() > MAX_REASON_BYTES)
        reason = QString::fromUtf8(reason.left(MAX_REASON_BYTES)).toUtf8(); // whole characters
    return REFUSED.toByteArray() + reason + '\n';
}

void InvocationConnection::enter(Phase phase, int timeoutMs) {
    m_phase = phase;
    if (timeoutMs > 0)
        m_timer.start(timeoutMs);
    else
        m_timer.stop();
}

void InvocationConnection::onReadyRead() {
    switch (m_phase) {
    case Phase::Reading:
        readRequest();
        break;
    case Phase::Offered:
        readGo();
        break;
    case Phase::Framed:
    case Phase::Committed:
        // The sender speaks only when asked to; anything else ends the exchange.
        if (m_socket->bytesAvailable() > 0)
            drop();
        break;
    case Phase::Done:
        break;
    }
}

void InvocationConnection::readRequest() {
    m_buffer += m_socket->read(HEADER_BYTES + m_maxBytes - m_buffer.size());
    if (m_buffer.size() < HEADER_BYTES)
        return;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > m_maxBytes) {
        drop();
        return;
    }
    if (m_buffer.size() < HEADER_BYTES + qsizetype(length))
        return;
    const std::optional<QStringList> arguments = parseBody(m_buffer.mid(HEADER_BYTES, length));
    // Nothing may follow the request before READY.
    if (!arguments || m_buffer.size() > HEADER_BYTES + qsizetype(length) ||
        m_socket->bytesAvailable() > 0) {
        drop();
        return;
    }
    m_arguments = *arguments;
    m_buffer.clear();
    enter(Phase::Framed, m_stepMs);
    emit framed();
}

void InvocationConnection::offer() {
    if (m_phase != Phase::Framed)
        return;
    m_socket->write(READY.toByteArray());
    m_socket->flush();
    enter(Phase::Offered, m_stepMs);
}

void InvocationConnection::readGo() {
    m_buffer += m_socket->read(GO.size() - m_buffer.size());
    if (m_buffer.size() < GO.size() && GO.toByteArray().startsWith(m_buffer))
        return;
    if (m_buffer != GO.toByteArray() || !senderStillWaits()) {
        drop();
        return;
    }
    m_buffer.clear();
    // The sender's answer is due soon after; a handler that never answers does not hold the
    // connection forever.
    enter(Phase::Committed, 3 * m_stepMs);
    emit committed(m_arguments);
}

// Connected, and nothing after GO: a sender that gave up has closed its end, which a look at
// the socket shows even when the app was stopped while it happened.
bool InvocationConnection::senderStillWaits() const {
    if (m_socket->state() != QLocalSocket::ConnectedState || m_socket->bytesAvailable() > 0)
        return false;
    char next = 0;
    const ssize_t peeked =
        ::recv(int(m_socket->socketDescriptor()), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void InvocationConnection::answer(const QString& refusal) {
    if (m_phase != Phase::Committed)
        return;
    m_socket->write(answerLine(refusal));
    m_socket->flush();
    m_socket->disconnectFromServer();
    drop();
}

void InvocationConnection::drop() {
    if (m_phase == Phase::Done)
        return;
    const bool answered = m_socket->state() == QLocalSocket::ClosingState;
    enter(Phase::Done, 0);
    m_socket->disconnect(this);
    if (!answered)
        m_socket->abort();
    emit finished();
    deleteLater();
}

} // namespace varn::platform
