// The channel through which a second `varn URL` hands its arguments to the running app: one per
// user and home folder, in a folder private to the user (one in the home folder when the usual
// one is not); a request with an answer, so that a sender that gave up has had nothing stored
// and one the app refused hears why; a forwarded invocation waits until the app subscribes; a
// socket file or a lock left by a killed process does not stop the next start; an app that does
// not answer is never taken over; many senders at once are all served, a bounded number at a
// time; anything that is not an invocation is dropped.
#include "platform/VarnError.h"
#include "platform/channel/InvocationChannel.h"
#include "platform/channel/InvocationConnection.h"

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
#include <vector>

using varn::platform::InvocationChannel;
using varn::platform::InvocationConnection;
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
        const bool done = QTest::qWaitFor([this] { return m_done.load(); }, 60000);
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
    void aFolderThatIsNotPrivateGivesWayToOneInTheHome_data();
    void aFolderThatIsNotPrivateGivesWayToOneInTheHome();
    void withoutAPrivateFolderThereIsNoChannel();
    void theFirstStartRunsAndASecondForwards();
    void theAppsRefusalReachesTheSender();
    void invocationsWaitForTheSubscriptionInOrder();
    void anInvocationWithoutArgumentsIsForwardedToo();
    void aSenderThatGaveUpHasNothingStored();
    void aSenderThatLeavesAfterGoHasNothingStored();
    void anAnswerThatDoesNotComeIsUnconfirmed();
    void manySendersAtOnceAreAllServed();
    void theConnectionsServedAtOnceAreBounded();
    void aStaleSocketFromAKilledProcessIsReplaced();
    void aLockLeftByAKilledProcessIsTaken();
    void anAppThatDoesNotAnswerIsNotTakenOver();
    void aStartWaitsForTheOneThatIsStarting();
    void aStartThatNeverListensIsNotTakenOver();
    void whatIsNotAnInvocationIsDropped();
    void thePeerIsTheSameUser();
    void closingRemovesTheSocketAndTheLock();

private:
    std::unique_ptr<InvocationChannel> primary() {
        InvocationChannel::Claim claim = InvocationChannel::claim({});
        if (claim.outcome != Outcome::Primary || !claim.channel || !claim.channel->listen())
            return nullptr;
        return std::move(claim.channel);
    }
    // The running app's handler: takes every invocation (stores it in `received`) and answers.
    static InvocationChannel::Handler taking(QList<QStringList>& received) {
        return [&received](const QStringList& arguments, const InvocationChannel::Reply& reply) {
            received << arguments;
            reply({});
        };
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

void test_InvocationChannel::aFolderThatIsNotPrivateGivesWayToOneInTheHome_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("open to others") << "0777";
    QTest::newRow("readable by others") << "0755";
    QTest::newRow("a link") << "link";
    QTest::newRow("another user's") << "other";
}

// Anyone may make the temporary folder's varn-UID first: the user's own starts then meet in a
// folder beside the database instead, and say why.
void test_InvocationChannel::aFolderThatIsNotPrivateGivesWayToOneInTheHome() {
    QFETCH(QString, form);
    const QString usual = QFileInfo(InvocationChannel::socketPath()).absolutePath();
    const QByteArray native = QFile::encodeName(usual);
    if (form == "link") {
        QVERIFY(QDir(usual).removeRecursively());
        QVERIFY(QFile::link(m_dir->filePath("run"), usual));
    } else if (form == "other") {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(native.constData(), 0777) == 0);
    } else {
        QVERIFY(::chmod(native.constData(), mode_t(form.toUInt(nullptr, 8))) == 0);
    }
    const InvocationChannel::Location location = InvocationChannel::locate();
    const QString own = QDir(m_dir->filePath("home")).canonicalPath() + "/.varn-run";
    QCOMPARE(QFileInfo(location.path).absolutePath(), own);
    QVERIFY2(location.warning.contains(usual) && location.warning.contains(own),
             qPrintable(location.warning));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);

    // The app and a later start meet there: one app.
    InvocationChannel::Claim first = InvocationChannel::claim({});
    QCOMPARE(first.outcome, Outcome::Primary);
    QCOMPARE(first.warning, location.warning);
    QVERIFY(first.channel->listen());
    QList<QStringList> received;
    first.channel->subscribe(taking(received));
    Forwarder second({"https://example.org/a.zip"});
    QVERIFY(second.finish());
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{{"https://example.org/a.zip"}});
}

void test_InvocationChannel::withoutAPrivateFolderThereIsNoChannel() {
    const QString usual = QFileInfo(InvocationChannel::socketPath()).absolutePath();
    QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0755) == 0);
    // The home folder's own is taken by something else as well.
    const QString own = QDir(m_dir->filePath("home")).canonicalPath() + "/.varn-run";
    QVERIFY(QFile::link(m_dir->filePath("run"), own));
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, InvocationChannel::socketPath());
    InvocationChannel::Claim claim = InvocationChannel::claim({"https://example.org/a.zip"});
    QCOMPARE(claim.outcome, Outcome::Failed);
    QVERIFY2(claim.error.contains(usual), qPrintable(claim.error));
    // It may run without hand-over, holding the lock: a second start never runs beside it.
    QVERIFY(claim.channel);
    QVERIFY(!claim.channel->listen());
    InvocationChannel::Claim second = InvocationChannel::claim({"https://example.org/b.zip"});
    QCOMPARE(second.outcome, Outcome::Unreachable);
    QVERIFY2(second.error.contains(InvocationChannel::lockPath()), qPrintable(second.error));
}

void test_InvocationChannel::theFirstStartRunsAndASecondForwards() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QVERIFY(channel->isListening());
    QCOMPARE(channel->path(), InvocationChannel::socketPath());
    QList<QStringList> received;
    channel->subscribe(taking(received));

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

void test_InvocationChannel::theAppsRefusalReachesTheSender() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    channel->subscribe([](const QStringList&, const InvocationChannel::Reply& reply) {
        reply("the database refused it:\nline two");
    });
    Forwarder start({"https://example.org/a.zip"});
    QVERIFY(start.finish());
    QCOMPARE(start.outcome(), Outcome::Refused);
    QCOMPARE(start.error(), QStringLiteral("the database refused it: line two"));
}

// Senders that meet an app still starting (listening, not yet subscribed) wait for it, unanswered,
// and are then served in the order they came.
void test_InvocationChannel::invocationsWaitForTheSubscriptionInOrder() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QSignalSpy arrived(channel.get(), &InvocationChannel::invocationArrived);
    Forwarder first({"https://example.org/1"}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(channel->waitingCount(), 1, 5000);
    Forwarder second({"https://example.org/2"}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(channel->waitingCount(), 2, 5000);
    QCOMPARE(arrived.size(), 0);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    QVERIFY(first.finish());
    QVERIFY(second.finish());
    QCOMPARE(first.outcome(), Outcome::Forwarded);
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received, (QList<QStringList>{{"https://example.org/1"}, {"https://example.org/2"}}));
    QCOMPARE(arrived.size(), 2);
    Forwarder later({"https://example.org/3"});
    QVERIFY(later.finish());
    QCOMPARE(received.size(), 3);
    QCOMPARE(received.last(), QStringList{"https://example.org/3"});
}

void test_InvocationChannel::anInvocationWithoutArgumentsIsForwardedToo() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    Forwarder bare({});
    QVERIFY(bare.finish());
    QCOMPARE(bare.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{QStringList{}});
}

// The app is stopped (its event loop does not run) while the sender waits: the sender gives up
// and says nothing was handed over, and the app, going on later, stores nothing of it.
void test_InvocationChannel::aSenderThatGaveUpHasNothingStored() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    std::atomic<bool> done{false};
    Outcome outcome = Outcome::Primary;
    std::thread sender([&] {
        outcome = InvocationChannel::claim({"https://example.org/frozen.zip"}, 300).outcome;
        done = true;
    });
    while (!done) // stopped: no events are handled meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sender.join();
    QCOMPARE(outcome, Outcome::Unreachable);
    // The app goes on: it reads the request of the sender that is gone and lets it go.
    QTRY_COMPARE_WITH_TIMEOUT(channel->servingCount(), 0, 15000);
    Forwarder next({"https://example.org/next.zip"});
    QVERIFY(next.finish());
    QCOMPARE(next.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{{"https://example.org/next.zip"}});
}

// A sender that said GO and then left before the app read it (the app was stopped in between)
// is not acted for either.
void test_InvocationChannel::aSenderThatLeavesAfterGoHasNothingStored() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    std::atomic<bool> ready{false}, stopped{false};
    std::thread sender([&] {
        QLocalSocket socket;
        socket.connectToServer(channel->path());
        if (!socket.waitForConnected(5000))
            return;
        socket.write(InvocationConnection::frame({"https://example.org/left.zip"}));
        while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
        }
        ready = socket.readLine() == InvocationConnection::READY.toByteArray();
        while (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        socket.write(InvocationConnection::GO.toByteArray());
        socket.waitForBytesWritten(5000);
        socket.abort();
    });
    QTRY_VERIFY_WITH_TIMEOUT(ready.load(), 15000);
    stopped = true;
    sender.join(); // the GO and the end of the connection are both there when the app goes on
    QTRY_COMPARE_WITH_TIMEOUT(channel->servingCount(), 0, 15000);
    QCOMPARE(received, QList<QStringList>{});
}

void test_InvocationChannel::anAnswerThatDoesNotComeIsUnconfirmed() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    InvocationChannel::Reply later;
    channel->subscribe([&](const QStringList&, const InvocationChannel::Reply& reply) {
        later = reply; // stored, say, but the answer is held up
    });
    Forwarder start({"https://example.org/a.zip"}, 2000);
    QVERIFY(start.finish());
    QCOMPARE(start.outcome(), Outcome::Unconfirmed);
    QVERIFY2(start.error().contains("may still have"), qPrintable(start.error()));
    QVERIFY(later);
    later({}); // to a sender that is gone: nothing happens
    QTRY_COMPARE_WITH_TIMEOUT(channel->servingCount(), 0, 15000);
}

// Fifty starts at the same moment: each one's URL is handed over, none gives up on the lock.
void test_InvocationChannel::manySendersAtOnceAreAllServed() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    std::vector<std::unique_ptr<Forwarder>> starts;
    for (int i = 0; i < 50; ++i)
        starts.push_back(std::make_unique<Forwarder>(
            QStringList{QStringLiteral("https://example.org/%1.zip").arg(i)}, 10000));
    for (const auto& start : starts) {
        QVERIFY(start->finish());
        QVERIFY2(start->outcome() == Outcome::Forwarded, qPrintable(start->error()));
    }
    QCOMPARE(received.size(), 50);
}

// Senders that hold connections open with a large request they never finish take at most
// MAX_CONNECTIONS of the app's attention, and a bounded part of its memory; the others wait in
// the system's queue, and the next start is served once they have gone.
void test_InvocationChannel::theConnectionsServedAtOnceAreBounded() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    QList<QStringList> received;
    channel->subscribe(taking(received));
    QByteArray partial(4, '\0');
    qToBigEndian<quint32>(quint32(InvocationChannel::MAX_MESSAGE_BYTES), partial.data());
    partial += "[\"https://example.org/" + QByteArray(64 * 1024, 'a');
    std::vector<int> fds;
    for (int i = 0; i < 3 * InvocationChannel::MAX_CONNECTIONS; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(channel->path());
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd); // the system's queue is full: this one is not even taken
            continue;
        }
        [[maybe_unused]] const ssize_t sent = ::send(fd, partial.constData(), partial.size(), 0);
        fds.push_back(fd);
    }
    QVERIFY(int(fds.size()) > InvocationChannel::MAX_CONNECTIONS);
    QTRY_COMPARE_WITH_TIMEOUT(channel->servingCount(), InvocationChannel::MAX_CONNECTIONS, 15000);
    QTest::qWait(200);
    QCOMPARE(channel->servingCount(), InvocationChannel::MAX_CONNECTIONS);
    for (const int fd : fds)
        ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(channel->servingCount(), 0, 30000);
    Forwarder start({"https://example.org/after.zip"});
    QVERIFY(start.finish());
    QCOMPARE(start.outcome(), Outcome::Forwarded);
    QCOMPARE(received, QList<QStringList>{{"https://example.org/after.zip"}});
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
    channel->subscribe(taking(received));
    Forwarder second({"https://example.org/after-a-crash"});
    QVERIFY(second.finish());
    QCOMPARE(second.outcome(), Outcome::Forwarded);
    QCOMPARE(received.size(), 1);
}

void test_InvocationChannel::aLockLeftByAKilledProcessIsTaken() {
    // An app killed while it ran: its lock names a process that is gone.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    QFile lock(InvocationChannel::lockPath());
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
    QTest::qWait(100); // it looks, finds nobody listening and the lock held, and looks again
    QVERIFY(first.channel->listen());
    first.channel->subscribe(taking(received));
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
    channel->subscribe(taking(received));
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
    send(framed("[\"" + QByteArray(InvocationChannel::MAX_MESSAGE_BYTES, 'a') + "\"]"));
    // A sender speaks after its request only when asked to.
    send(framed("[\"https://example.org/a\"]") + "GO\n");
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

void test_InvocationChannel::closingRemovesTheSocketAndTheLock() {
    std::unique_ptr<InvocationChannel> channel = primary();
    QVERIFY(channel);
    const QString path = channel->path();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QFileInfo::exists(InvocationChannel::lockPath())); // held while the app runs
    channel.reset();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(InvocationChannel::lockPath()));
    QCOMPARE(InvocationChannel::claim({}).outcome, Outcome::Primary);
}

QTEST_GUILESS_MAIN(test_InvocationChannel)
#include "test_InvocationChannel.moc"
