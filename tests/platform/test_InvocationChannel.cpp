// The channel through which a second `varn URL` hands its arguments to the running app: one per
// user and home folder, in a folder private to the user; a forwarded invocation waits until the
// app subscribes; a socket file left by a killed process, or a lock left by one, does not stop
// the next start; an app that does not answer is never taken over; anything that is not an
// invocation is dropped.
#include "platform/InvocationChannel.h"
#include "platform/VarnError.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using varn::platform::InvocationChannel;
using Outcome = InvocationChannel::Claim::Outcome;

namespace {

// claim() blocks while it waits for the answer, and the answer needs this thread's event loop:
// the forwarding start runs on a thread of its own, as it would in a process of its own.
class Forwarder {
public:
    explicit Forwarder(QStringList arguments, int timeoutMs = 5000) {
        m_thread = std::thread([this, arguments, timeoutMs] {
            InvocationChannel::Claim claim = InvocationChannel::claim(arguments, timeoutMs);
            m_error = claim.error;
            m_outcome = int(claim.outcome);
            m_done = true;
        });
    }
    ~Forwarder() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Runs this thread's event loop until the forwarding start has its outcome.
    bool finish() {
        const bool done = QTest::qWaitFor([this] { return m_done.load(); }, 15000);
        if (done)
            m_thread.join();
        return done;
    }
    Outcome outcome() const { return Outcome(m_outcome.load()); }
    QString error() const { return m_error; }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_outcome{-1};
    QString m_error;
};

// A Unix socket bound at `path`; listening or not. The descriptor, or -1.
int boundSocket(const QString& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class test_InvocationChannel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theSocketIsPrivateToTheUserAndItsHomeFolder();
    void aFolderOpenToOthersIsRefused();
    void theFirstStartRunsAndASecondForwards();
    void invocationsWaitForTheSubscriptionInOrder();
    void anInvocationWithoutArgumentsIsForwardedToo();
    void aStaleSocketFromAKilledProcessIsReplaced();
    void aLockLeftByAKilledProcessIsTaken();
    void anAppThatDoesNotAnswerIsNotTakenOver();
    void aStartWaitsForTheOneThatIsStarting();
    void aStartThatNeverListensIsNotTakenOver();
    void whatIsNotAnInvocationIsDropped();
    void thePeerIsTheSameUser();
    void closingRemovesTheSocket();

private:
    std::unique_ptr<InvocationChannel> primary() {
        InvocationChannel::Claim claim = InvocationChannel::claim({});
        if (claim.outcome != Outcome::Primary || !claim.channel || !claim.channel->listen())
            return nullptr;
        return std::move(claim.channel);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void test_InvocationChannel::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir().mkpath(m_dir->filePath("run"));
    QFile::setPermissions(m_dir->filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath("run")));
    qputenv("VARN_HOME_DIR", QFile::encodeName(m_dir->filePath("home")));
}

void test_InvocationChannel::cleanup() {
    m_dir.reset();
}

void test_InvocationChannel::theSocketIsPrivateToTheUserAndItsHomeFolder() {
    const QString path = InvocationChannel::socketPath();
    const QString folder = QFileInfo(path).absolutePath();
    QCOMPARE(folder, m_dir->filePath("run") + "/varn-" + QString::number(::geteuid()));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::geteuid());
    // The same home folder gives the same channel; another one (another database) another.
    QCOMPARE(InvocationChannel::socketPath(), path);
    qputenv("VARN_HOME_DIR", QFile::encodeName(m_dir->filePath("other-home")));
    QVERIFY(InvocationChannel::socketPath() != path);
    QCOMPARE(QFileInfo(InvocationChannel::socketPath()).absolutePath(), folder);
}

void test_InvocationChannel::aFolderOpenToOthersIsRefused() {
    const QString folder = QFileInfo(InvocationChannel::socketPath()).absolutePath();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, InvocationChannel::socketPath());
    InvocationChannel::Claim claim = InvocationChannel::claim({"https://example.org/a.zip"});
    QCOMPARE(claim.outcome, Outcome::Failed);
    QVERIFY(!claim.channel);
    QVERIFY2(claim.error.contains(folder), qPrintable(claim.error));
    // A link in its place is refused as well.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(m_dir->filePath("home"), folder));
    QCOMPARE(InvocationChannel::claim({}).outcome, Outcome::Failed);
}

void test_InvocationChannel::theFirstStartRunsAndASecondForwards() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QVERIFY(channel->isListening());
    QCOMPARE(channel->path(), InvocationChannel::socketPath());
    QList<QStringList> received;
    channel->subscribe([&](const QStringList& arguments) { received << arguments; });

    Forwarder second({"https://example.org/a.zip", "ignored"});
    QVERIFY(second.finish());
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received, (QList<QStringList>{{"https://example.org/a.zip", "ignored"}}));
    // Text of any kind arrives unchanged.
    Forwarder third({QStringLiteral("https://example.org/\u0444 a%20b.zip?x=1&y=\"2\"")});
    QVERIFY(third.finish());
    QCOMPARE(third.outcome(), Outcome::Forwarded);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.last(),
             QStringList{QStringLiteral("https://example.org/\u0444 a%20b.zip?x=1&y=\"2\"")});
}

void test_InvocationChannel::invocationsWaitForTheSubscriptionInOrder() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QSignalSpy arrived(channel.get(), &InvocationChannel::invocationArrived);
    for (const char* url : {"https://example.org/1", "https://example.org/2"}) {
        Forwarder start({QString::fromLatin1(url)});
        QVERIFY(start.finish());
        QCOMPARE(start.outcome(), Outcome::Forwarded);
    }
    QCOMPARE(arrived.size(), 2);
    QList<QStringList> received;
    channel->subscribe([&](const QStringList& arguments) { received << arguments; });
    QCOMPARE(received, (QList<QStringList>{{"https://example.org/1"}, {"https://example.org/2"}}));
    Forwarder later({"https://example.org/3"});
    QVERIFY(later.finish());
    QCOMPARE(received.size(), 3);
    QCOMPARE(received.last(), QStringList{"https://example.org/3"});
}

void test_InvocationChannel::anInvocationWithoutArgumentsIsForwardedToo() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe([&](const QStringList& arguments) { received << arguments; });
    Forwarder bare({});
    QVERIFY(bare.finish());
    QCOMPARE(bare.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{QStringList{}});
}

void test_InvocationChannel::aStaleSocketFromAKilledProcessIsReplaced() {
    const QString path = InvocationChannel::socketPath();
    // What a killed app leaves: the socket file, and nobody listening on it.
    const int fd = boundSocket(path, false);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QVERIFY(channel->isListening());
    QList<QStringList> received;
    channel->subscribe([&](const QStringList& arguments) { received << arguments; });
    Forwarder second({"https://example.org/after-a-crash"});
    QVERIFY(second.finish());
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received.size(), 1);
}

void test_InvocationChannel::aLockLeftByAKilledProcessIsTaken() {
    const QString path = InvocationChannel::socketPath();
    // A start killed between taking the lock and listening: its lock names a process that is
    // gone.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    QFile lock(path + ".lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(gone) + "\nvarn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QVERIFY2(timer.elapsed() < 3000, "waited for a lock whose holder is gone");
}

void test_InvocationChannel::anAppThatDoesNotAnswerIsNotTakenOver() {
    const QString path = InvocationChannel::socketPath();
    // An app that runs but does not answer (its event loop is busy): connections are accepted by
    // the system, nothing comes back.
    const int fd = boundSocket(path, true);
    QVERIFY(fd >= 0);
    InvocationChannel::Claim claim = InvocationChannel::claim({"https://example.org/a"}, 300);
    ::close(fd);
    QCOMPARE(claim.outcome, Outcome::Unreachable);
    QVERIFY(!claim.channel);
    QVERIFY2(claim.error.contains(path), qPrintable(claim.error));
    QVERIFY(QFileInfo::exists(path)); // its socket is left alone
}

void test_InvocationChannel::aStartWaitsForTheOneThatIsStarting() {
    // The first start has claimed the channel and is still making its application object.
    InvocationChannel::Claim first = InvocationChannel::claim({});
    QCOMPARE(first.outcome, Outcome::Primary);
    Forwarder second({"https://example.org/meanwhile"});
    QList<QStringList> received;
    first.channel->subscribe([&](const QStringList& arguments) { received << arguments; });
    QVERIFY(first.channel->listen());
    QVERIFY(second.finish());
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{{"https://example.org/meanwhile"}});
}

void test_InvocationChannel::aStartThatNeverListensIsNotTakenOver() {
    // A live process holds the lock (here: this one) and never listens.
    InvocationChannel::Claim first = InvocationChannel::claim({});
    QCOMPARE(first.outcome, Outcome::Primary);
    InvocationChannel::Claim second = InvocationChannel::claim({"https://example.org/a"}, 300);
    QCOMPARE(second.outcome, Outcome::Unreachable);
    QVERIFY(!second.channel);
    QVERIFY2(second.error.contains(".lock"), qPrintable(second.error));
}

void test_InvocationChannel::whatIsNotAnInvocationIsDropped() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe([&](const QStringList& arguments) { received << arguments; });
    const auto send = [&](const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(channel->path());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(2000));
        // The channel hangs up on it without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(socket.readAll(), QByteArray());
    };
    const auto framed = [](const QByteArray& body) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), out.data());
        return out + body;
    };
    send(framed("{\"not\":\"a list\"}"));
    send(framed("[1, 2]"));
    send(QByteArray::fromHex("7fffffff") + "[");
    QCOMPARE(received.size(), 0);
    // The channel still serves the next start.
    Forwarder start({"https://example.org/ok"});
    QVERIFY(start.finish());
    QCOMPARE(start.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{{"https://example.org/ok"}});
}

void test_InvocationChannel::thePeerIsTheSameUser() {
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QCOMPARE(InvocationChannel::peerUid(pair[0]), qint64(::geteuid()));
    ::close(pair[0]);
    ::close(pair[1]);
    QCOMPARE(InvocationChannel::peerUid(-1), qint64(-1));
}

void test_InvocationChannel::closingRemovesTheSocket() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    const QString path = channel->path();
    QVERIFY(QFileInfo::exists(path));
    channel.reset();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(InvocationChannel::claim({}).outcome, Outcome::Primary);
}

QTEST_GUILESS_MAIN(test_InvocationChannel)
#include "test_InvocationChannel.moc"
