/*
 * Makes a throwaway CA and a server certificate by running the openssl command three times. make()
 * checks that the tool and the folder exist, writes the extension file, then creates the CA, the
 * server key with its signing request, and the signed certificate. Each run reads files left by
 * earlier steps, so the order is fixed and the first failure ends the chain with m_error set.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace varn::test {
namespace {

constexpr int kOpensslTimeoutMs = 30000;

// What makes the server certificate one that verifies for https://127.0.0.1: the address as a
// subject alternative name, and use for a TLS server, under a CA that may sign.
constexpr char kServerExtensions[] = "basicConstraints = critical, CA:FALSE\n"
                                     "keyUsage = critical, digitalSignature\n"
                                     "extendedKeyUsage = serverAuth\n"
                                     "subjectAltName = IP:127.0.0.1\n";

// -nodes leaves the private keys unencrypted; otherwise openssl would ask for a passphrase.
const QStringList kKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

} // namespace

TestCertificates::TestCertificates()
    : m_program(QStandardPaths::findExecutable(QStringLiteral("openssl"))) {}

bool TestCertificates::make() {
    if (m_program.isEmpty()) {
        m_error = QStringLiteral("the openssl command is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a folder: ") + m_dir.errorString();
        return false;
    }
    QFile extensions(path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(kServerExtensions) < 0) {
        m_error = QStringLiteral("cannot write ") + extensions.fileName();
        return false;
    }
    // Closing flushes QFile's buffer, so the openssl process that reads this file by name finds
    // the whole text.
    extensions.close();
    return openssl(QStringList{"req", "-x509"} + kKey +
                   QStringList{"-keyout", path("ca.key"), "-out", caFile(), "-days", "2", "-subj",
                               "/CN=VARN test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                               "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           openssl(QStringList{"req"} + kKey +
                   QStringList{"-keyout", serverKey(), "-out", path("server.csr"), "-subj",
                               "/CN=127.0.0.1"}) &&
           openssl({"x509", "-req", "-in", path("server.csr"), "-CA", caFile(), "-CAkey",
                    path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                    extensions.fileName(), "-out", serverCertificate()});
}

// waitForFinished() is false both when the program cannot start and when it runs past the timeout;
// in the second case QProcess's destructor kills the child on return. Merged channels put
// openssl's diagnostics, which go to stderr, into the error text.
bool TestCertificates::openssl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_program, arguments);
    if (process.waitForFinished(kOpensslTimeoutMs) &&
        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("openssl %1 failed: %2")
                  .arg(arguments.first(), QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

} // namespace varn::test
