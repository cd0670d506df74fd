#pragma once

#include "support/NginxServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace varn::test {

// What the update tests run against: a real nginx over https on loopback, trusted through
// CURL_CA_BUNDLE with the test's own CA, serving a folder the test fills (update documents and
// packages); /slow/ is paced so that a download can be caught running, /to-http sends the
// client on to a plain-http test server, and /parts-to-http/ answers the engine's first
// request (its probe) itself but sends every other one (the parts) on to that server. The app's
// folders (documents, chunks, configuration, home, installation) are temporary folders of the
// test's own.
class UpdateServer {
public:
    static constexpr qint64 SLOW_RATE = 32 * 1024; // bytes per second and connection

    bool start() {
        for (const char* name :
             {"VARN_DOCUMENTS_DIR", "VARN_CHUNK_DIR", "VARN_CONFIG_DIR", "VARN_HOME_DIR"}) {
            m_dirs.push_back(std::make_unique<QTemporaryDir>());
            qputenv(name, m_dirs.back()->path().toUtf8());
        }
        qputenv("VARN_INSTALL_DIR", m_install.path().toUtf8());
        qunsetenv("VARN_UPDATE_URL");
        qunsetenv("SSL_CERT_FILE");
        if (!m_certificates.make()) {
            m_error = m_certificates.error();
            return false;
        }
        qputenv("CURL_CA_BUNDLE", m_certificates.caFile().toUtf8());
        QDir(m_served.path()).mkpath(QStringLiteral("slow"));
        QDir(m_served.path()).mkpath(QStringLiteral("parts-to-http"));
        TestResource package;
        package.body = body();
        m_plain.setResource(QStringLiteral("/pkg.apk"), package);
        m_nginx = std::make_unique<NginxServer>(
            m_served.path(), QStringLiteral("location /slow/ { limit_rate %1; }\n"
                                            "        location = /to-http { return 302 %2; }\n"
                                            "        location /parts-to-http/ {\n"
                                            "            if ($http_range != \"bytes=0-1024\") "
                                            "{ return 302 %2; }\n"
                                            "        }")
                                 .arg(SLOW_RATE)
                                 .arg(m_plain.url(QStringLiteral("/pkg.apk"))));
        m_nginx->useTls(m_certificates.serverCertificate(), m_certificates.serverKey());
        if (!m_nginx->start()) {
            m_error = m_nginx->error();
            return false;
        }
        return true;
    }

    QString error() const { return m_error; }
    QString url(const QString& path) const { return m_nginx->url(path); }
    TestHttpServer& plain() { return m_plain; }
    QString documents() const { return QString::fromUtf8(qgetenv("VARN_DOCUMENTS_DIR")); }
    QString chunks() const { return QString::fromUtf8(qgetenv("VARN_CHUNK_DIR")); }
    QString install() const { return m_install.path(); }
    QString accessLog() const { return QString::fromUtf8(readFile(m_nginx->accessLogPath())); }

    // A file served at `path` (below the served folder).
    bool serve(const QString& path, const QByteArray& bytes) {
        return writeFile(m_served.filePath(path.mid(1)), bytes);
    }
    // The descriptor in the installation folder's update/, with this url.
    bool writeDescriptor(const QString& url, const QByteArray& raw = {}) {
        QDir(m_install.path()).mkpath(QStringLiteral("update"));
        const QByteArray text =
            raw.isEmpty() ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n"
                            "    <url>" +
                                url.toHtmlEscaped().toUtf8() +
                                "</url>\n    <delay>1</delay>\n</configuration>\n"
                          : raw;
        return writeFile(m_install.filePath(QStringLiteral("update/update-native.xml")), text);
    }
    static QByteArray document(const QString& version, const QString& packageUrl,
                               const QString& sha256 = QStringLiteral("-")) {
        QByteArray d = "<update>\n  <versionNumber>" + version.toUtf8() +
                       "</versionNumber>\n"
                       "  <url>" +
                       packageUrl.toHtmlEscaped().toUtf8() + "</url>\n";
        if (sha256 != QStringLiteral("-"))
            d += "  <sha256>" + sha256.toUtf8() + "</sha256>\n";
        return d + "</update>\n";
    }

    // The package every test serves: big enough for several parts.
    static QByteArray body() { return TestHttpServer::makeBody(300 * 1024 + 17, 7); }
    static QByteArray slowBody() { return TestHttpServer::makeBody(4 * 1024 * 1024, 9); }
    static QString sha256(const QByteArray& bytes) {
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

private:
    TestCertificates m_certificates;
    QTemporaryDir m_served;
    QTemporaryDir m_install;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    TestHttpServer m_plain;
    std::unique_ptr<NginxServer> m_nginx;
    QString m_error;
};

} // namespace varn::test
