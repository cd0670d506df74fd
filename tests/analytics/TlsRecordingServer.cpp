/*
 * Accepts TLS connections on a loopback port, gathers each request until it is complete, records
 * it and sends a fixed answer. incomingConnection() gives each socket its own buffer, and parse()
 * is tried again after each arrival until head and body are whole. The request joins the list
 * before received() is emitted, so a listener finds it there.
 */
#include "TlsRecordingServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace varn::test {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The request once its head and Content-Length bytes of body are in `buffer`.
std::optional<TlsRecordingServer::Request> parse(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    TlsRecordingServer::Request request;
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() removes
    // below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A request without the header counts as having no body and is complete at the blank line.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank-line marker: with headEnd at 100 and a length of 20, the buffer must hold
    // 124 bytes.
    if (buffer.size() - headEnd - 4 < length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

} // namespace

TlsRecordingServer::TlsRecordingServer(const QString& certificateFile, const QString& keyFile)
    : m_certificate(readAll(certificateFile)), m_key(readAll(keyFile)) {
    // Port 0 lets the system pick a free port, which url() then reads back through serverPort().
    listen(QHostAddress::LocalHost, 0);
}

QString TlsRecordingServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void TlsRecordingServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(m_certificate, QSsl::Pem));
    socket->setPrivateKey(QSslKey(m_key, QSsl::Ec, QSsl::Pem));
    // Shared by pointer because the lambda outlives this call and must keep the bytes between
    // arrivals.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const std::optional<Request> request = parse(*buffer);
        if (!request)
            return;
        requests.append(*request);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
        if (!location.isEmpty())
            answer += "Location: " + location + "\r\n";
        socket->write(answer + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        emit received();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The handshake presents the certificate and key, so both are set before it starts.
    socket->startServerEncryption();
}

} // namespace varn::test
