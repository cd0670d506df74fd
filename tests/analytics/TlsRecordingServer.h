#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>

namespace varn::test {

// A loopback HTTPS server that records every request it gets (method, path, headers, body) and
// answers each with `status` and no body. Runs on the thread that made it; the certificate and
// key are PEM files (TestCertificates).
class TlsRecordingServer : public QTcpServer {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    TlsRecordingServer(const QString& certificateFile, const QString& keyFile);

    QString url(const QString& path) const;
    QList<Request> requests;
    int status = 204;
    QByteArray location; // sent as Location when set

signals:
    void received();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_certificate;
    QByteArray m_key;
};

} // namespace varn::test
