#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace varn::test {

// A certificate authority of one test run and a server certificate it signed for 127.0.0.1,
// made with the openssl command in a temporary folder of their own (PEM files). Nothing a test
// trusts this way outlives it.
class TestCertificates {
public:
    TestCertificates();

    // False with error() when openssl is missing or refuses.
    bool make();
    QString error() const { return m_error; }

    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    QString serverCertificate() const { return path(QStringLiteral("server.pem")); }
    QString serverKey() const { return path(QStringLiteral("server.key")); }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_program;
    QString m_error;
};

} // namespace varn::test
