/*
 * Runs a real nginx as a child process that serves one folder on a loopback port. start() checks
 * the prerequisites, then for each attempt picks a port, writes a fresh configuration, launches
 * nginx and polls until it serves, has failed or has lost the port. The configuration, pid file
 * and logs share one temporary prefix folder, and both the polling and the failure text read their
 * answers from there. TLS paths have to be set before start(), since they take effect through the
 * configuration written then.
 */
#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace varn::test {

namespace {

// A port from freePort() can be taken before nginx binds it, so a lost race is retried with
// another port.
constexpr int kPortAttempts = 5;
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 10000;

QString findNginx() {
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (!inPath.isEmpty()) {
        return inPath;
    }
    const QStringList sbin = {"/usr/sbin", "/usr/local/sbin", "/sbin"};
    return QStandardPaths::findExecutable(QStringLiteral("nginx"), sbin);
}

// Port 0 lets the system choose an unused port. The probe closes on return, which frees the port
// for nginx but reserves nothing. A result of 0 means that listening failed.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// The root goes into a quoted nginx string: a quote, a backslash, a "$" (a variable) or a control
// character would change what the configuration says, so such folders are refused.
bool safeForConfig(const QString& path) {
    for (const QChar c : path) {
        if (c == '"' || c == '\\' || c == '$' || c.unicode() < 0x20) {
            return false;
        }
    }
    // An empty path passes, so prepare() can check the certificate and key paths even without TLS.
    return true;
}

// A missing, unreadable or blank file gives an empty string, so callers can poll for files that
// nginx has not written yet.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

NginxServer::NginxServer(const QString& servedRoot, const QString& extraServerDirectives)
    : m_servedRoot(QDir(servedRoot).absolutePath()), m_extraDirectives(extraServerDirectives),
      m_prefix(QDir::tempPath() + QStringLiteral("/varn-nginx-XXXXXX")) {}

// Stops nginx while the process object and the prefix folder both still exist.
NginxServer::~NginxServer() {
    stop();
}

void NginxServer::useTls(const QString& certificateFile, const QString& keyFile) {
    m_certificateFile = QFileInfo(certificateFile).absoluteFilePath();
    m_keyFile = QFileInfo(keyFile).absoluteFilePath();
}

QString NginxServer::url(const QString& path) const {
    const QString scheme =
        m_certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    // The path is filled in last: the "%2" in "/a%2Fb.bin" would be taken for a placeholder by a
    // later arg(). The path needs its own leading slash, and the port is known only after start()
    // has succeeded.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
}

QString NginxServer::errorLogPath() const {
    return prefixPath(QStringLiteral("error.log"));
}

QString NginxServer::accessLogPath() const {
    return prefixPath(QStringLiteral("access.log"));
}

QString NginxServer::prefixPath(const QString& name) const {
    return m_prefix.path() + '/' + name;
}

bool NginxServer::start() {
    if (isRunning()) {
        return true;
    }
    if (!prepare()) {
        return false;
    }
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const quint16 port = freePort();
        // Failing to get a port uses up an attempt, just like losing one to another process.
        const Attempt result = port == 0 ? Attempt::PortTaken : startOn(port);
        if (result == Attempt::Serving) {
            m_port = port;
            return true;
        }
        if (result == Attempt::Failed) {
            // The text is gathered before stop(), which can change the process error and add to
            // the logs.
            m_error = failureText();
            stop();
            return false;
        }
    }
    // No stop() is needed here: an attempt counts as PortTaken only if nginx has exited or was
    // never launched.
    m_error = QStringLiteral("nginx found no free port in %1 attempts").arg(kPortAttempts);
    return false;
}

// The first check that fails sets m_error, and an empty m_error is what signals success.
bool NginxServer::prepare() {
    m_error.clear();
    m_program = findNginx();
    if (m_program.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed (not in PATH nor /usr/sbin)");
    } else if (!m_prefix.isValid()) {
        m_error = QStringLiteral("cannot create a prefix folder: ") + m_prefix.errorString();
    } else if (!safeForConfig(m_servedRoot) || !safeForConfig(m_prefix.path()) ||
               !safeForConfig(m_certificateFile) || !safeForConfig(m_keyFile)) {
        m_error = QStringLiteral("a path cannot be written into nginx.conf: ") + m_servedRoot;
    } else if (!QFileInfo(m_servedRoot).isDir()) {
        m_error = QStringLiteral("served folder does not exist: ") + m_servedRoot;
    }
    return m_error.isEmpty();
}

NginxServer::Attempt NginxServer::startOn(quint16 port) {
    QFile config(prefixPath(QStringLiteral("nginx.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(configText(port).toUtf8()) < 0) {
        return Attempt::Failed;
    }
    config.close();
    // Leftovers of an earlier attempt would mislead waitUntilServing(): an old "Address already in
    // use" would make another failure look like a taken port.
    QFile::remove(errorLogPath());
    QFile::remove(prefixPath(QStringLiteral("nginx.pid")));
    m_process.setStandardOutputFile(prefixPath(QStringLiteral("stdout.log")));
    m_process.setStandardErrorFile(prefixPath(QStringLiteral("stderr.log")));
    // Ends nginx (and, through its master, the workers) if the starting thread dies first.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The -e option sends errors raised before the configuration is read to the prefix folder too,
    // where failureText() finds them.
    m_process.start(m_program,
                    {"-p", m_prefix.path() + '/', "-c", config.fileName(), "-e", errorLogPath()});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        return Attempt::Failed;
    }
    return waitUntilServing(port);
}

// The pid file is written only after every listening socket is bound, so "pid file names our
// child and the port answers" cannot be fooled by another process that took the port.
NginxServer::Attempt NginxServer::waitUntilServing(quint16 port) {
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            const bool taken = readFile(errorLogPath()).contains("Address already in use");
            return taken ? Attempt::PortTaken : Attempt::Failed;
        }
        // The pid file is checked first, so no connection is made to a stranger that holds the
        // port.
        if (pidFileNamesChild() && acceptsConnections(port)) {
            return Attempt::Serving;
        }
        // Serves as the pause between polls: it returns early if nginx exits and updates state()
        // without an event loop.
        m_process.waitForFinished(50);
    }
    // nginx may still be running after this timeout; start() stops it on Failed.
    return Attempt::Failed;
}

bool NginxServer::pidFileNamesChild() const {
    const QString pid = readFile(prefixPath(QStringLiteral("nginx.pid")));
    // Empty text would convert to 0, which is also the processId() of a process that is not
    // running. A partly written pid does not match and is read again on the next poll.
    return !pid.isEmpty() && pid.toLongLong() == m_process.processId();
}

void NginxServer::stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate(); // SIGTERM: the master stops its workers, then exits
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        // Waits again after the kill so that the child is reaped before stop() returns.
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

QString NginxServer::failureText() const {
    QString text = QStringLiteral("nginx (%1) did not start").arg(m_program);
    if (m_process.error() == QProcess::FailedToStart) {
        text += QStringLiteral(": ") + m_process.errorString();
    }
    for (const QString& log : {errorLogPath(), prefixPath(QStringLiteral("stderr.log"))}) {
        const QString content = readFile(log);
        if (!content.isEmpty()) {
            // Keeps the last 2000 characters of each log, where the fatal message normally stands.
            text += QStringLiteral("\n") + content.right(2000);
        }
    }
    return text;
}

QString NginxServer::listenText(quint16 port) const {
    const QString listen = "        listen 127.0.0.1:" + QString::number(port);
    if (m_certificateFile.isEmpty()) {
        return listen + ";\n";
    }
    return listen + " ssl;\n        ssl_certificate \"" + m_certificateFile +
           "\";\n        ssl_certificate_key \"" + m_keyFile + "\";\n";
}

QString NginxServer::configText(quint16 port) const {
    const QString p = m_prefix.path() + '/';
    QString c;
    // A master started as root otherwise runs its workers as an unprivileged user, who may be
    // unable to read the served folder.
    if (::geteuid() == 0) {
        c += "user root;\n"; // see the class comment
    }
    // With "daemon off" the master stays our direct child, which the pid comparison and
    // terminate() both rely on.
    c += "daemon off;\nmaster_process on;\nworker_processes 2;\n";
    c += "pid \"" + p + "nginx.pid\";\nlock_file \"" + p + "nginx.lock\";\n";
    c += "error_log \"" + p + "error.log\" notice;\n";
    c += "events { worker_connections 512; }\n";
    c += "http {\n    access_log \"" + p + "access.log\";\n";
    // nginx creates these folders at startup even if unused, and its built-in locations may not be
    // writable. For "proxy" the line sets proxy_temp_path to "proxy_temp" under the prefix.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        c += QStringLiteral("    %1_temp_path \"%2%1_temp\";\n").arg(temp, p);
    }
    c += "    default_type application/octet-stream;\n    sendfile on;\n    tcp_nopush on;\n";
    c += "    server {\n" + listenText(port);
    c += "        server_name localhost;\n        root \"" + m_servedRoot + "\";\n";
    // The extra directives are inserted unchanged at server level, so they must bring their own
    // semicolons and braces.
    c += "        location / { }\n        " + m_extraDirectives + "\n    }\n}\n";
    return c;
}

} // namespace varn::test
