#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace varn::platform {

// How other programs hand the running app their arguments, as other applications do on the
// phone: the second start of `varn URL` forwards its arguments to the `varn` that already runs
// and exits; the running one receives them as an invocation.
//
// One channel per user and database: a Unix socket in a folder only the user can enter
// ($XDG_RUNTIME_DIR/varn-UID, or the temporary folder's varn-UID, made with mode 0700 and
// refused when it belongs to someone else or is open to others), named after the home folder
// that holds the database, so that runs with their own VARN_HOME_DIR (tests) never meet the
// user's own app. Both ends check that the other end is the same user (the peer credentials of
// the socket) and drop anything else. A socket file left behind by a killed process is found
// stale (nobody answers) and replaced. A lock file beside it makes the check and the take-over
// one step, so two starts at the same moment end with one app.
//
// claim() runs before the application object exists (a forwarding start needs no display);
// listen() once it exists. Invocations that arrive before subscribe() wait, in order.
class InvocationChannel : public QObject {
    Q_OBJECT
public:
    // How long a forwarding start waits for the lock and for the running app's answer.
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;
    // The largest invocation accepted (its arguments encoded); larger ones are dropped.
    static constexpr qint64 MAX_MESSAGE_BYTES = 1 << 20;

    struct Claim {
        enum class Outcome {
            Primary,     // nobody runs: `channel` is this process's, ready to listen()
            Forwarded,   // the running app received the arguments: exit now
            Unreachable, // another VARN runs (or is starting) but did not take them: `error`
            Failed       // no channel can be made: `error` says why (the app may still run,
                         // without invocations)
        };
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<InvocationChannel> channel;
        QString error;
    };

    // Forwards `arguments` (the program's arguments without its name) to the running app, or
    // makes this process the one that runs. Never throws.
    static Claim claim(const QStringList& arguments, int timeoutMs = DEFAULT_TIMEOUT_MS);

    // The socket's path for the current user and home folder. Throws VarnError when its folder
    // cannot be made private (it exists, but is a link, belongs to another user, or is open to
    // others).
    static QString socketPath();
    // The user id of the process at the other end of a connected Unix socket, or -1.
    static qint64 peerUid(qintptr socketDescriptor);

    ~InvocationChannel() override;

    // Starts answering forwarded invocations; releases the lock taken by claim(). False (with
    // errorString()) when the socket cannot be made; a QCoreApplication must exist.
    bool listen();
    bool isListening() const;
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // From now on every invocation goes to `handler`; those that came before go first, in
    // order of arrival.
    void subscribe(std::function<void(const QStringList&)> handler);

signals:
    // A forwarded invocation arrived (also before subscribe()).
    void invocationArrived(const QStringList& arguments);

private:
    InvocationChannel(QString path, std::unique_ptr<QLockFile> lock);

    void onNewConnection();
    void readFrom(QLocalSocket* socket);
    void deliver(const QStringList& arguments);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_error;
    QList<QStringList> m_pending;
    std::function<void(const QStringList&)> m_handler;
};

} // namespace varn::platform
