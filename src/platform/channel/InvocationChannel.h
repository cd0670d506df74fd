#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;

namespace varn::platform {

class InvocationConnection;

// How other programs hand the running app their arguments, as other applications do on the
// phone: the second start of `varn URL` forwards its arguments to the `varn` that already runs
// and exits; the running one receives them as an invocation and answers it.
//
// One channel per user and database: a Unix socket in a folder only the user can enter
// ($XDG_RUNTIME_DIR/varn-UID, or the temporary folder's varn-UID, made with mode 0700),
// named after the home folder that holds the database, so that runs with their own
// VARN_HOME_DIR (tests) never meet the user's own app. When that folder belongs to someone else
// or is open to others, the channel uses .varn-run in the home folder instead (and says why).
// Both ends check that the other end is the same user (the peer credentials of the socket).
//
// One app per database: the app holds a lock file beside the database (lockPath()) for as long
// as it runs. A start that finds nobody listening takes it and runs; one that finds it held
// waits (within its time) for the holder to listen, and never runs beside it. A lock or a
// socket file left by a killed process is found stale (its holder is gone, nobody answers) and
// replaced.
//
// An invocation is a request with an answer (InvocationConnection): it counts as handed over
// only once the app has acted on it and said so. A sender that gives up has had nothing stored;
// invocations that arrive before subscribe() wait, unanswered, in order. At most
// MAX_CONNECTIONS are read at a time, each at most MAX_MESSAGE_BYTES; further senders wait in
// the system's queue of the socket.
//
// claim() runs before the application object exists (a forwarding start needs no display);
// listen() once it exists.
class InvocationChannel : public QObject {
    Q_OBJECT
public:
    // How long a forwarding start waits for the app to take its request (a starting app
    // included), and then for the answer.
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;
    // The largest invocation read (its arguments encoded); larger ones are dropped unread.
    static constexpr qint64 MAX_MESSAGE_BYTES = 128 * 1024;
    // How many senders are served at once.
    static constexpr int MAX_CONNECTIONS = 16;

    struct Claim {
        enum class Outcome {
            Primary,     // nobody runs: `channel` is this process's, ready to listen()
            Forwarded,   // the running app took the arguments (stored the URL): exit now
            Refused,     // the running app answered that it did not take them: `error` says why
            Unreachable, // another VARN runs (or is starting) but did not take them in time:
                         // `error`; nothing was handed over
            Unconfirmed, // the running app took the request but did not answer in time:
                         // `error`; it may still have stored it
            Failed       // no socket can be made: `error` says why; the app may still run,
                         // without invocations (`channel` holds only the lock)
        };
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<InvocationChannel> channel;
        QString error;
        // Set when the usual folder was refused and the one in the home folder is used: why.
        QString warning;
    };

    // The app's answer to one invocation: empty once it has taken it, else why not. At most
    // once, on the event thread, at any later time.
    using Reply = std::function<void(const QString& refusal)>;
    using Handler = std::function<void(const QStringList& arguments, const Reply& reply)>;

    // Forwards `arguments` (the program's arguments without its name) to the running app, or
    // makes this process the one that runs. Never throws.
    static Claim claim(const QStringList& arguments, int timeoutMs = DEFAULT_TIMEOUT_MS);

    struct Location {
        QString path;
        QString warning; // why the folder in the home folder is used, or empty
    };
    // The socket's path for the current user and home folder. Throws VarnError when neither
    // folder can be made private.
    static Location locate();
    static QString socketPath() { return locate().path; }
    // The lock file that the running app holds, beside the database.
    static QString lockPath();
    // The user id of the process at the other end of a connected Unix socket, or -1.
    static qint64 peerUid(qintptr socketDescriptor);

    ~InvocationChannel() override;

    // Starts serving forwarded invocations. False (with errorString()) when the socket cannot
    // be made; a QCoreApplication must exist. The lock is kept either way.
    bool listen();
    bool isListening() const;
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    // Invocations that have arrived and wait for subscribe().
    qsizetype waitingCount() const;
    // Connections being read or answered now (at most MAX_CONNECTIONS).
    int servingCount() const { return m_serving; }

    // From now on every invocation goes to `handler`; those that wait go first, in order of
    // arrival.
    void subscribe(Handler handler);

signals:
    // A forwarded invocation is being handed to the handler.
    void invocationArrived(const QStringList& arguments);

private:
    InvocationChannel(QString path, std::unique_ptr<QLockFile> lock);
    static Claim withoutChannel(std::unique_ptr<QLockFile> lock, const QString& why);

    void acceptWaiting();
    void serve(InvocationConnection* connection);
    void onFramed(InvocationConnection* connection);
    void deliver(InvocationConnection* connection, const QStringList& arguments);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_error;
    int m_serving = 0;
    QList<QPointer<InvocationConnection>> m_waiting;
    Handler m_handler;
};

} // namespace varn::platform
