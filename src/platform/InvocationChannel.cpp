/*
 * Lets a later start of the program hand its arguments to the one already running, over a local
 * socket. claim() takes a lock file and tries to connect: if nobody serves the socket it returns a
 * channel that still holds the lock, otherwise it sends the arguments and waits for the
 * acknowledgement. The owner of the channel calls listen(), which opens the socket and then lets
 * the lock go. Arriving bytes pass through readFrom() to deliver(), which emits the signal and
 * calls the handler, or keeps the arguments until subscribe() sets one.
 */
#include "platform/InvocationChannel.h"

#include "platform/Paths.h"
#include "platform/VarnError.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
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

constexpr QByteArrayView ACCEPTED = "OK\n";
constexpr int HEADER_BYTES = 4;
// The longest socket path every Unix takes (sun_path is 104 or 108 bytes with its final zero).
constexpr qsizetype MAX_SOCKET_PATH = 100;

// A folder only this user can enter: made with mode 0700, or refused when it exists in any
// other form.
QString privateFolder(const QString& base) {
    const QString dir = base + QStringLiteral("/varn-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(dir);
    // A name that exists already is no error yet; the checks below decide whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw VarnError(QStringLiteral("Cannot make the folder %1: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // lstat does not follow a link, so a link at this name fails the folder test even if it leads
    // to a folder.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw VarnError(QStringLiteral("Cannot read the folder %1: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw VarnError(QStringLiteral("The folder %1 is not private to this user (it must be a "
                                       "folder of yours with mode 0700); remove it")
                            .arg(dir));
    return dir;
}

QString runtimeBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).absolutePath();
    return QDir::tempPath();
}

// Four bytes of length, highest byte first, then compact JSON. The single argument a becomes
// ["a"], 5 bytes, so 9 bytes are sent and the first four are 0, 0, 0, 5.
QByteArray frame(const QStringList& arguments) {
    const QByteArray body =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray out(HEADER_BYTES, '\0');
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

// The arguments of a complete frame at the start of `buffer`, or nothing while it is incomplete.
// Throws VarnError on a frame that is too big or not an array of texts.
std::optional<QStringList> parseFrame(const QByteArray& buffer) {
    if (buffer.size() < HEADER_BYTES)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Judged from the header alone, so a length over the limit is refused without waiting for its
    // body.
    if (length > InvocationChannel::MAX_MESSAGE_BYTES)
        throw VarnError(QStringLiteral("invocation too big"));
    if (buffer.size() < HEADER_BYTES + qsizetype(length))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(HEADER_BYTES, length));
    // Text that is not valid JSON gives an empty document, which ends here too.
    if (!doc.isArray())
        throw VarnError(QStringLiteral("invocation is not a list"));
    QStringList arguments;
    for (const QJsonValue& value : doc.array()) {
        if (!value.isString())
            throw VarnError(QStringLiteral("invocation holds a value that is not text"));
        arguments << value.toString();
    }
    return arguments;
}

} // namespace

QString InvocationChannel::socketPath() {
    // The 40 below leaves room for what is appended: 6 characters of "/varn-", up to 10 digits of
    // user id, 5 of "/app-" and 16 of hash make 37. A base of 60 characters is kept, one of 61
    // gives way to /tmp.
    QString base = runtimeBase();
    // Short enough for a socket address, whatever the runtime folder.
    if (base.size() + 40 > MAX_SOCKET_PATH)
        base = QStringLiteral("/tmp");
    const QString folder = privateFolder(base);
    // Resolved through links, so that two spellings of one home folder lead to the same socket.
    // Different homes of one user get different sockets.
    const QString home = QDir(Paths::homeDir()).canonicalPath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(home), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/app-") + QString::fromLatin1(hash.left(16));
}

// A failed query gives -1, which no user id equals once widened to 64 bits, so the callers'
// comparison treats it as another user.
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

InvocationChannel::Claim InvocationChannel::claim(const QStringList& arguments, int timeoutMs) {
    Claim result;
    QString path;
    try {
        path = socketPath();
    } catch (const VarnError& e) {
        result.error = e.message();
        return result;
    }
    // Held before the connection attempt; otherwise two simultaneous starts could both find nobody
    // and both become the primary.
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock is stale only when its holder is gone, never because a start took long.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(timeoutMs)) {
        // LockFailedError means another process holds the lock. Other errors, such as a folder
        // that cannot be written, set only the message and leave the outcome at its initial value.
        if (lock->error() == QLockFile::LockFailedError)
            result.outcome = Claim::Outcome::Unreachable;
        result.error = lock->error() == QLockFile::LockFailedError
                           ? QStringLiteral("Another VARN is starting and does not let go of %1")
                                 .arg(lock->fileName())
                           : QStringLiteral("Cannot make the lock file %1").arg(lock->fileName());
        return result;
    }

    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        // Only these two errors show that nobody serves the socket. After any other, such as a
        // timeout, a process may still be there, so its socket must not be removed.
        if (error != QLocalSocket::ServerNotFoundError &&
            error != QLocalSocket::ConnectionRefusedError) {
            result.outcome = Claim::Outcome::Unreachable;
            result.error = QStringLiteral("Cannot reach the running VARN at %1: %2")
                               .arg(path, socket.errorString());
            return result;
        }
        // Nobody runs: what is left of a killed process goes, and this process runs.
        QLocalServer::removeServer(path);
        result.outcome = Claim::Outcome::Primary;
        // The lock moves into the channel and stays held until listen(), so other starts wait in
        // tryLock() instead of finding no socket.
        result.channel.reset(new InvocationChannel(path, std::move(lock)));
        return result;
    }
    // Checked before the write, so the arguments never go to a server run by another user.
    if (peerUid(socket.socketDescriptor()) != qint64(::geteuid())) {
        result.outcome = Claim::Outcome::Unreachable;
        result.error =
            QStringLiteral("The socket %1 is not served by this user; nothing was sent").arg(path);
        return result;
    }
    // One time limit shared by sending and waiting for the answer; the lock and the connection
    // each had their own.
    const QDeadlineTimer deadline(timeoutMs);
    socket.write(frame(arguments));
    socket.waitForBytesWritten(int(deadline.remainingTime()));
    QByteArray answer;
    while (answer.size() < ACCEPTED.size() && !deadline.hasExpired()) {
        // The answer may already have come in while the write was being waited for.
        // waitForReadyRead() waits for new data, so what is there is taken first.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    if (answer != ACCEPTED.toByteArray()) {
        result.outcome = Claim::Outcome::Unreachable;
        result.error = QStringLiteral("The running VARN (%1) did not take the request").arg(path);
        return result;
    }
    result.outcome = Claim::Outcome::Forwarded;
    return result;
}

InvocationChannel::InvocationChannel(QString path, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path)), m_lock(std::move(lock)) {}

InvocationChannel::~InvocationChannel() {
    if (m_server)
        m_server->close(); // removes the socket file
}

bool InvocationChannel::listen() {
    // A repeated call reports the state of the first server and does not try again.
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InvocationChannel::onNewConnection);
    // Done with the lock still held, so a start waiting in claim() finds a socket to connect to
    // once it gets the lock.
    bool ok = m_server->listen(m_path);
    if (!ok && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Made stale after claim() looked (the lock keeps every other VARN out meanwhile).
        QLocalServer::removeServer(m_path);
        ok = m_server->listen(m_path);
    }
    if (!ok)
        m_error = QStringLiteral("Cannot listen at %1: %2").arg(m_path, m_server->errorString());
    m_lock.reset(); // from now on the socket itself says that this process runs
    return ok;
}

bool InvocationChannel::isListening() const {
    return m_server && m_server->isListening();
}

void InvocationChannel::subscribe(std::function<void(const QStringList&)> handler) {
    m_handler = std::move(handler);
    // Emptied before the handler runs, so nothing the handler sets off can change the list being
    // walked or deliver an entry twice.
    const QList<QStringList> pending = std::exchange(m_pending, {});
    for (const QStringList& arguments : pending)
        m_handler(arguments);
}

void InvocationChannel::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The counterpart of the check in claim(): arguments are taken only from processes of the
        // same user.
        if (peerUid(socket->socketDescriptor()) != qint64(::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A client that says nothing is not waited for.
        QTimer::singleShot(DEFAULT_TIMEOUT_MS, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that arrived before the connect above may bring no further readyRead, so they are
        // read at once.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void InvocationChannel::readFrom(QLocalSocket* socket) {
    // A connection carries one request; whatever follows it is read and dropped.
    if (socket->property("varnDone").toBool()) {
        socket->readAll();
        return;
    }
    // The unfinished frame is kept as a property of the socket and goes away with it. If 3 bytes
    // come first, they are stored and joined with the next ones.
    QByteArray buffer = socket->property("varnBuffer").toByteArray() + socket->readAll();
    std::optional<QStringList> arguments;
    try {
        arguments = parseFrame(buffer);
    } catch (const VarnError&) {
        // The sender gets no acknowledgement and reports in claim() that its request was not
        // taken.
        socket->abort();
        return;
    }
    if (!arguments) {
        socket->setProperty("varnBuffer", buffer);
        return;
    }
    socket->setProperty("varnDone", true);
    socket->setProperty("varnBuffer", QVariant());
    // Answered before deliver(), so a slow handler cannot make the sender run out of time. The
    // answer says that the arguments arrived, not that they were acted on.
    socket->write(ACCEPTED.toByteArray());
    socket->flush();
    socket->disconnectFromServer();
    deliver(*arguments);
}

void InvocationChannel::deliver(const QStringList& arguments) {
    emit invocationArrived(arguments);
    // The signal has gone out in either case. Without a handler the arguments are also kept, in
    // order of arrival, for subscribe().
    if (m_handler)
        m_handler(arguments);
    else
        m_pending.append(arguments);
}

} // namespace varn::platform
