#include "platform/channel/InvocationChannel.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"
#include "platform/channel/InvocationConnection.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace varn::platform {
namespace {

using Outcome = InvocationChannel::Claim::Outcome;
using Conn = InvocationConnection;

// The longest socket path every Unix takes (sun_path is 104 or 108 bytes with its final zero).
constexpr qsizetype MAX_SOCKET_PATH = 100;
// How often a start looks again while another one is starting.
constexpr int RETRY_MS = 25;

// `dir` as a folder only this user can enter: made with mode 0700, or refused when it exists in
// any other form.
QString privateFolder(const QString& dir) {
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw VarnError(QStringLiteral("Cannot make the folder %1: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw VarnError(QStringLiteral("Cannot read the folder %1: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw VarnError(QStringLiteral("The folder %1 is not private to this user (it must be a "
                                       "folder of yours with mode 0700)")
                            .arg(dir));
    return dir;
}

QString runtimeBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base = !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()
                       ? QDir(runtime).absolutePath()
                       : QDir::tempPath();
    // Short enough for a socket address, whatever the runtime folder.
    return base.size() + 40 > MAX_SOCKET_PATH ? QStringLiteral("/tmp") : base;
}

QString canonicalHome() {
    return QDir(Paths::homeDir()).canonicalPath();
}

// The socket's name within its folder: one per home folder (database).
QString socketName() {
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonicalHome()), QCryptographicHash::Sha256)
            .toHex();
    return QStringLiteral("/app-") + QString::fromLatin1(hash.left(16));
}

// One line of the app's answer, or empty when none came before the deadline (or the end).
QByteArray readLine(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    const qint64 limit = Conn::REFUSED.size() + Conn::MAX_REASON_BYTES + 1;
    while (!socket.canReadLine() && socket.bytesAvailable() < limit && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    return socket.canReadLine() ? socket.readLine(limit) : QByteArray();
}

// The outcome of an answer line: Forwarded, Refused (with the reason) or nothing.
std::optional<Outcome> readAnswer(const QByteArray& line, QString* reason) {
    if (line == Conn::ACCEPTED.toByteArray())
        return Outcome::Forwarded;
    if (line.startsWith(Conn::REFUSED.toByteArray()) && line.endsWith('\n')) {
        *reason = QString::fromUtf8(line.mid(Conn::REFUSED.size()).chopped(1));
        return Outcome::Refused;
    }
    return std::nullopt;
}

// The request, once connected: nothing is stored unless GO went out, and GO goes out only
// while the sender still waits.
void forward(QLocalSocket& socket, const QStringList& arguments, const QString& path,
             const QDeadlineTimer& deadline, int timeoutMs, InvocationChannel::Claim& result) {
    result.outcome = Outcome::Unreachable;
    if (InvocationChannel::peerUid(socket.socketDescriptor()) != qint64(::geteuid())) {
        result.error =
            QStringLiteral("The socket %1 is not served by this user; nothing was sent").arg(path);
        return;
    }
    const QByteArray request = Conn::frame(arguments);
    if (request.size() > Conn::HEADER_BYTES + InvocationChannel::MAX_MESSAGE_BYTES) {
        result.outcome = Outcome::Refused;
        result.error = QStringLiteral("the request is larger than %1 bytes")
                           .arg(InvocationChannel::MAX_MESSAGE_BYTES);
        return;
    }
    socket.write(request);
    const QByteArray ready = readLine(socket, deadline);
    if (ready != Conn::READY.toByteArray()) {
        QString reason;
        if (readAnswer(ready, &reason) == Outcome::Refused) {
            result.outcome = Outcome::Refused;
            result.error = reason;
            return;
        }
        result.error = QStringLiteral("The running VARN (%1) did not take the request %2; "
                                      "nothing was handed over")
                           .arg(path, deadline.hasExpired()
                                          ? QStringLiteral("within %1 s").arg(timeoutMs / 1000.0)
                                          : QStringLiteral("(it hung up)"));
        return;
    }
    socket.write(Conn::GO.toByteArray());
    socket.flush();
    QString reason;
    if (const auto answer = readAnswer(readLine(socket, QDeadlineTimer(timeoutMs)), &reason)) {
        result.outcome = *answer;
        result.error = reason;
        return;
    }
    result.outcome = Outcome::Unconfirmed;
    result.error = QStringLiteral("The running VARN (%1) took the request but did not say within "
                                  "%2 s whether it stored it; it may still have")
                       .arg(path)
                       .arg(timeoutMs / 1000.0);
}

enum class Reach { Connected, Nobody, Error };

Reach connectTo(QLocalSocket& socket, const QString& path, const QDeadlineTimer& deadline) {
    socket.connectToServer(path);
    if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return Reach::Connected;
    const QLocalSocket::LocalSocketError error = socket.error();
    return error == QLocalSocket::ServerNotFoundError ||
                   error == QLocalSocket::ConnectionRefusedError
               ? Reach::Nobody
               : Reach::Error;
}

} // namespace

InvocationChannel::Location InvocationChannel::locate() {
    const QString name = socketName();
    const QString usual = runtimeBase() + QStringLiteral("/varn-") + QString::number(::geteuid());
    try {
        return {privateFolder(usual) + name, {}};
    } catch (const VarnError& refused) {
        // Someone else may own the shared temporary folder's name: a folder of our own beside
        // the database keeps the hand-over (and so one app per database) working.
        const QString own = canonicalHome() + QStringLiteral("/.varn-run");
        if ((own + name).size() > MAX_SOCKET_PATH)
            throw VarnError(refused.message() +
                            QStringLiteral(", and %1 makes too long a socket path").arg(own));
        try {
            return {privateFolder(own) + name,
                    refused.message() +
                        QStringLiteral("; the hand-over goes through %1 instead").arg(own)};
        } catch (const VarnError& alsoRefused) {
            throw VarnError(refused.message() + QStringLiteral(", and ") + alsoRefused.message());
        }
    }
}

QString InvocationChannel::lockPath() {
    return canonicalHome() + QStringLiteral("/.varn-app.lock");
}

qint64 InvocationChannel::peerUid(qintptr socketDescriptor) {
    if (socketDescriptor < 0)
        return -1;
#if defined(__linux__)
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return qint64(cred.uid);
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return -1;
    return qint64(uid);
#endif
}

// Connecting comes first, so that senders never queue for the lock while an app answers; the
// lock is only taken when nobody listens, and a start that finds it held looks again until
// the holder listens or the time is up.
InvocationChannel::Claim InvocationChannel::claim(const QStringList& arguments, int timeoutMs) {
    Claim result;
    auto lock = std::make_unique<QLockFile>(lockPath());
    // A lock is stale only when its holder is gone, never because an app runs long.
    lock->setStaleLockTime(0);
    Location location;
    try {
        location = locate();
    } catch (const VarnError& e) {
        return withoutChannel(std::move(lock), e.message());
    }
    result.warning = location.warning;
    const QString& path = location.path;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QLocalSocket socket;
        const Reach reach = connectTo(socket, path, deadline);
        if (reach == Reach::Connected) {
            forward(socket, arguments, path, deadline, timeoutMs, result);
            return result;
        }
        if (reach == Reach::Error) {
            result.outcome = Outcome::Unreachable;
            result.error = QStringLiteral("Cannot reach the running VARN at %1: %2")
                               .arg(path, socket.errorString());
            return result;
        }
        if (lock->tryLock(0)) {
            // It may have begun listening (and so let go of the lock) since the look above.
            QLocalSocket again;
            if (connectTo(again, path, QDeadlineTimer(0)) == Reach::Connected) {
                lock->unlock();
                forward(again, arguments, path, deadline, timeoutMs, result);
                return result;
            }
            // Nobody runs: what is left of a killed process goes, and this process runs.
            QLocalServer::removeServer(path);
            result.outcome = Outcome::Primary;
            result.channel.reset(new InvocationChannel(path, std::move(lock)));
            return result;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            result.error = QStringLiteral("Cannot make the lock file %1").arg(lock->fileName());
            return result;
        }
        if (deadline.hasExpired()) {
            result.outcome = Outcome::Unreachable;
            result.error = QStringLiteral("Another VARN runs or is starting on this database (it "
                                          "holds %1) but did not answer at %2 within %3 s; "
                                          "nothing was handed over")
                               .arg(lock->fileName(), path)
                               .arg(timeoutMs / 1000.0);
            return result;
        }
        QThread::msleep(ulong(qMin<qint64>(RETRY_MS, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

// No socket can be made, yet one app per database still holds: the lock decides whether this
// process may run (without hand-over).
InvocationChannel::Claim InvocationChannel::withoutChannel(std::unique_ptr<QLockFile> lock,
                                                           const QString& why) {
    Claim result;
    result.error = why;
    if (lock->tryLock(0)) {
        result.channel.reset(new InvocationChannel(QString(), std::move(lock)));
        return result;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        result.outcome = Outcome::Unreachable;
        result.error = QStringLiteral("Another VARN runs on this database (it holds %1), and it "
                                      "cannot be handed anything: %2")
                           .arg(lock->fileName(), why);
    }
    return result;
}

InvocationChannel::InvocationChannel(QString path, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path)), m_lock(std::move(lock)) {}

InvocationChannel::~InvocationChannel() {
    if (m_server)
        m_server->close(); // removes the socket file
}

bool InvocationChannel::listen() {
    if (m_server)
        return m_server->isListening();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("This VARN has no hand-over socket");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Beyond the connections served at once, Qt holds a few accepted ones; the rest wait in
    // the system's queue, where their bytes are not this process's memory.
    m_server->setMaxPendingConnections(MAX_CONNECTIONS);
    connect(m_server, &QLocalServer::newConnection, this, &InvocationChannel::acceptWaiting);
    bool ok = m_server->listen(m_path);
    if (!ok && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Made stale after claim() looked (the lock keeps every other VARN out meanwhile).
        QLocalServer::removeServer(m_path);
        ok = m_server->listen(m_path);
    }
    if (!ok)
        m_error = QStringLiteral("Cannot listen at %1: %2").arg(m_path, m_server->errorString());
    return ok;
}

bool InvocationChannel::isListening() const {
    return m_server && m_server->isListening();
}

qsizetype InvocationChannel::waitingCount() const {
    qsizetype count = 0;
    for (const QPointer<InvocationConnection>& connection : m_waiting)
        count += connection ? 1 : 0;
    return count;
}

void InvocationChannel::subscribe(Handler handler) {
    m_handler = std::move(handler);
    const QList<QPointer<InvocationConnection>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<InvocationConnection>& connection : waiting) {
        if (connection)
            connection->offer();
    }
}

void InvocationChannel::acceptWaiting() {
    while (m_serving < MAX_CONNECTIONS && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (peerUid(socket->socketDescriptor()) != qint64(::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(new InvocationConnection(socket, MAX_MESSAGE_BYTES, DEFAULT_TIMEOUT_MS, this));
    }
}

void InvocationChannel::serve(InvocationConnection* connection) {
    ++m_serving;
    connect(connection, &InvocationConnection::framed, this,
            [this, connection] { onFramed(connection); });
    connect(connection, &InvocationConnection::committed, this,
            [this, connection](const QStringList& arguments) { deliver(connection, arguments); });
    connect(connection, &InvocationConnection::finished, this, [this] {
        --m_serving;
        // From the event loop: a connection may finish inside acceptWaiting's own calls.
        QMetaObject::invokeMethod(this, &InvocationChannel::acceptWaiting, Qt::QueuedConnection);
    });
}

void InvocationChannel::onFramed(InvocationConnection* connection) {
    if (m_handler)
        connection->offer();
    else
        m_waiting.append(connection);
}

void InvocationChannel::deliver(InvocationConnection* connection, const QStringList& arguments) {
    emit invocationArrived(arguments);
    const QPointer<InvocationConnection> guard(connection);
    m_handler(arguments, [guard](const QString& refusal) {
        if (guard)
            guard->answer(refusal);
    });
}

} // namespace varn::platform
