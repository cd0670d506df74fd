#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace varn::test {

// A real nginx serving `servedRoot` on 127.0.0.1 at a free port, for integration tests. Its
// prefix, configuration, pid file, lock file, temp paths and logs live in a temporary folder of
// its own. It runs in the foreground as a child of the test ("daemon off"), is asked to die with
// the thread that started it, and is stopped and reaped by the destructor.
//
// Permissions: a root-started nginx normally runs its workers as an unprivileged user, which
// cannot read a test's 0700 temporary folders. Rather than loosen the modes of the served folder
// and of every folder above it (which would change folders the test does not own), the generated
// configuration says "user root;" when the test itself runs as root. Otherwise the workers run as
// the test's own user and read what it can.
class NginxServer {
public:
    // `extraServerDirectives` go verbatim inside the server block, e.g.
    // "location = /moved { return 302 /big.bin; }" or "limit_rate 20m;".
    explicit NginxServer(const QString& servedRoot, const QString& extraServerDirectives = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Serves https instead of http with this certificate chain and key (PEM files); before
    // start().
    void useTls(const QString& certificateFile, const QString& keyFile);

    // Starts nginx and returns once the port accepts connections (at most about 10 s). False
    // with error() when nginx is missing, the configuration is refused or it does not come up.
    bool start();
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    quint16 port() const { return m_port; }
    QString url(const QString& path) const; // "http://127.0.0.1:PORT" + path (or https)
    QString error() const { return m_error; }
    QString errorLogPath() const;
    QString accessLogPath() const;

private:
    enum class Attempt { Serving, PortTaken, Failed };

    bool prepare();
    Attempt startOn(quint16 port);
    Attempt waitUntilServing(quint16 port);
    bool pidFileNamesChild() const;
    QString configText(quint16 port) const;
    QString listenText(quint16 port) const;
    QString failureText() const;
    QString prefixPath(const QString& name) const;

    QString m_servedRoot;
    QString m_extraDirectives;
    QString m_certificateFile; // empty: plain http
    QString m_keyFile;
    QString m_program;
    QTemporaryDir m_prefix;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace varn::test
