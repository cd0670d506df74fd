// The real `varn` binary, offscreen, in folders of the test's own: a second `varn URL` hands its
// URL to the running app and exits 0 once the app has stored it; a sender that gave up on a
// stopped app has had nothing stored; fifty at once are all handed over; what is not an http
// or https URL is refused with its reason, from the command line and through the socket; a
// runtime folder that someone else made gives way to one beside the database, with one app; a
// socket left by a killed app does not stop the next start; a database that cannot be opened is
// said, named and left as it was, while the app runs on.
#include "platform/channel/InvocationChannel.h"
#include "platform/channel/InvocationConnection.h"
#include "support/TestHttpServer.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using varn::VARNDBManager;
using varn::platform::InvocationChannel;
using varn::vo::QueueEntry;
using varn::vo::QueueRecord;

namespace {

constexpr int START_TIMEOUT_MS = 30000;
// What "at once" allows for, under a sanitizer on a busy machine; it takes about 40 ms.
constexpr int FORWARD_LIMIT_MS = 5000;

} // namespace

class test_varn_app : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aSecondStartHandsItsUrlToTheRunningApp();
    void aSenderThatGaveUpOnAStoppedAppHasNothingQueued();
    void fiftyStartsAtOnceAreAllHandedOver();
    void badArgumentsAreRefusedWithTheirReason_data();
    void badArgumentsAreRefusedWithTheirReason();
    void helpPrintsTheUsage();
    void theSocketChecksWhatArrivesAsTheCommandLineDoes();
    void aRuntimeFolderMadeBySomeoneElseGivesWayToOneInTheHome();
    void aSocketLeftByAKilledAppDoesNotStopTheNextStart();
    void aDatabaseThatCannotBeOpenedIsSaidAndLeftAlone();

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "VARN_HOME_DIR",
                                 "VARN_DOCUMENTS_DIR", "VARN_CONFIG_DIR", "VARN_CHUNK_DIR",
                                 "XDG_RUNTIME_DIR", "VARN_DB_PASSWORD", "TMPDIR"}) {
            if (qEnvironmentVariableIsSet(name))
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
            else
                env.remove(QLatin1String(name));
        }
        // Under the sanitizers the app leaks what Qt Quick keeps of its pictures at exit; telling
        // that apart from ours needs whole allocation stacks, which slow the app past the
        // hand-over's patience. The app's own code is checked for leaks by the GUI tests, which
        // run it in process; here only the hand-over counts.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":detect_leaks=0"));
        return env;
    }
    // Starts the app that runs; it is ended by the test (never by name).
    bool startApp(const QStringList& arguments = {}) {
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(environment());
        m_app->setProcessChannelMode(QProcess::SeparateChannels);
        m_app->start(QStringLiteral(VARN_APP), arguments);
        return m_app->waitForStarted(START_TIMEOUT_MS);
    }
    // The running app answers on its channel (a connection is taken and left unused).
    bool serving() {
        const QString path = InvocationChannel::socketPath();
        return QTest::qWaitFor(
                   [&] {
                       if (m_app->state() != QProcess::Running)
                           return true; // it ended: the caller sees that
                       QLocalSocket probe;
                       probe.connectToServer(path);
                       const bool up = probe.waitForConnected(200);
                       probe.abort();
                       return up;
                   },
                   START_TIMEOUT_MS) &&
               m_app->state() == QProcess::Running;
    }
    // `varn ARGS` once more: its exit code (-1 when it did not end in time) and how long it ran.
    int forward(const QStringList& arguments, qint64* elapsedMs = nullptr,
                QByteArray* out = nullptr) {
        QProcess second;
        second.setProcessEnvironment(environment());
        QElapsedTimer timer;
        timer.start();
        second.start(QStringLiteral(VARN_APP), arguments);
        if (!second.waitForFinished(START_TIMEOUT_MS)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        m_forwardErrors += second.readAllStandardError();
        if (out)
            *out = second.readAllStandardOutput();
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    // SIGTERM, as a desktop session ends it: the app saves and exits 0.
    bool stopApp() {
        m_app->terminate();
        const bool ended = m_app->waitForFinished(START_TIMEOUT_MS);
        m_appErrors += m_app->readAllStandardError();
        return ended && m_app->exitStatus() == QProcess::NormalExit && m_app->exitCode() == 0;
    }
    // The queues in the app's database, read once the app has ended: URLs per queue.
    QList<QStringList> storedQueues(QStringList* names = nullptr) {
        QList<QStringList> out;
        VARNDBManager::instance().initDB();
        for (const varn::db::Record& queue :
             varn::vo::orvaneVo::instance().dbdownloadqueuedata()->rows()) {
            QStringList urls;
            for (const varn::db::Record& entry : QueueRecord::entries(queue))
                urls << QueueEntry::url(entry);
            out << urls;
            if (names)
                *names << queue.value(QueueRecord::QUEUE_NAME).toString();
        }
        varn::db::dataBaseManager::shutdown();
        varn::vo::orvaneVo::release();
        VARNDBManager::release();
        return out;
    }
    QString folder(const char* name) const { return m_dir->filePath(QLatin1String(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_app;
    QByteArray m_appErrors;
    QByteArray m_forwardErrors;
    bool m_restoreTmpDir = false;
    QByteArray m_oldTmpDir;
};

void test_varn_app::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char* name : {"home", "docs", "config", "chunks", "run"})
        QDir().mkpath(folder(name));
    QFile::setPermissions(folder("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The test reads what the app wrote: both use the same folders.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    qputenv("VARN_HOME_DIR", QFile::encodeName(folder("home")));
    qputenv("VARN_DOCUMENTS_DIR", QFile::encodeName(folder("docs")));
    qputenv("VARN_CONFIG_DIR", QFile::encodeName(folder("config")));
    qputenv("VARN_CHUNK_DIR", QFile::encodeName(folder("chunks")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder("run")));
    m_appErrors.clear();
    m_forwardErrors.clear();
}

void test_varn_app::cleanup() {
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill(); // only the process this test started
        m_app->waitForFinished();
    }
    if (QTest::currentTestFailed())
        qWarning("app's stderr:\n%s\nforwarding starts' stderr:\n%s", m_appErrors.constData(),
                 m_forwardErrors.constData());
    m_app.reset();
    m_dir.reset();
    if (std::exchange(m_restoreTmpDir, false)) {
        if (m_oldTmpDir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmpDir);
    }
}

void test_varn_app::aSecondStartHandsItsUrlToTheRunningApp() {
    // The first start's own URL fills the form (it makes no queue).
    QVERIFY(startApp({"https://example.org/start.zip"}));
    QVERIFY(serving());
    qint64 elapsed = 0;
    QCOMPARE(forward({"https://example.org/one.zip"}, &elapsed), 0);
    QVERIFY2(elapsed < FORWARD_LIMIT_MS, qPrintable(QString::number(elapsed)));
    // Qt's own options are not the URL, as for a first start.
    QCOMPARE(forward({"-style", "fusion", "https://example.org/two.zip", "ignored"}), 0);
    // An invocation without arguments only brings the window up; the next URL starts a new
    // queue.
    QCOMPARE(forward({}), 0);
    QCOMPARE(forward({"https://example.org/three.zip"}), 0);
    QCOMPARE(m_app->state(), QProcess::Running);
    QVERIFY(m_forwardErrors.isEmpty());
    QVERIFY(stopApp());

    QStringList names;
    const QList<QStringList> queues = storedQueues(&names);
    QCOMPARE(queues,
             (QList<QStringList>{{"https://example.org/one.zip", "https://example.org/two.zip"},
                                 {"https://example.org/three.zip"}}));
    for (const QString& name : names)
        QVERIFY2(name.startsWith("temp-"), qPrintable(name));
    // Its socket went with it.
    QVERIFY(!QFileInfo::exists(InvocationChannel::socketPath()));
}

// SIGSTOP, as a debugger or a frozen desktop would: the sender gives up after its 10 s and says
// nothing was handed over; after SIGCONT the app does not queue it, so a retry is not doubled.
void test_varn_app::aSenderThatGaveUpOnAStoppedAppHasNothingQueued() {
    QVERIFY(startApp());
    QVERIFY(serving());
    QCOMPARE(::kill(pid_t(m_app->processId()), SIGSTOP), 0);
    const int code = forward({"https://example.org/frozen.zip"});
    QCOMPARE(::kill(pid_t(m_app->processId()), SIGCONT), 0);
    QCOMPARE(code, 1);
    QVERIFY2(m_forwardErrors.contains("nothing was handed over"), m_forwardErrors.constData());
    // The retry that a script makes now is the only one queued.
    QCOMPARE(forward({"https://example.org/frozen.zip"}), 0);
    QVERIFY(stopApp());
    QCOMPARE(storedQueues(), QList<QStringList>{{"https://example.org/frozen.zip"}});
}

// Two rounds of fifty starts at the same moment: none gives up while the app runs.
void test_varn_app::fiftyStartsAtOnceAreAllHandedOver() {
    QVERIFY(startApp());
    QVERIFY(serving());
    QStringList sent;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 50; ++i) {
            sent << QStringLiteral("https://example.org/%1-%2.zip").arg(round).arg(i);
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(environment());
            starts.back()->start(QStringLiteral(VARN_APP), {sent.last()});
        }
        int handedOver = 0;
        for (const auto& start : starts) {
            QVERIFY(start->waitForFinished(START_TIMEOUT_MS));
            m_forwardErrors += start->readAllStandardError();
            handedOver += start->exitStatus() == QProcess::NormalExit && start->exitCode() == 0;
        }
        QCOMPARE(handedOver, 50);
    }
    QVERIFY(stopApp());
    const QList<QStringList> queues = storedQueues();
    QCOMPARE(queues.size(), 1);
    QStringList stored = queues.first();
    stored.sort();
    sent.sort();
    QCOMPARE(stored, sent);
}

void test_varn_app::badArgumentsAreRefusedWithTheirReason_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("says");
    QTest::newRow("a word") << "notaurl"
                            << "\"notaurl\" is not an http or https URL";
    QTest::newRow("ftp") << "ftp://example.org/a.iso"
                         << "is not an http or https URL";
    QTest::newRow("empty") << ""
                           << "no URL was given";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "is not an http or https URL";
    QTest::newRow("an unknown option") << "--bogus"
                                       << "unknown option \"--bogus\"";
    QTest::newRow("no host") << "https://"
                             << "names no host";
}

// From the command line: exit 2 with the reason, whether VARN runs (nothing is handed over)
// or not (nothing starts).
void test_varn_app::badArgumentsAreRefusedWithTheirReason() {
    QFETCH(QString, argument);
    QFETCH(QString, says);
    QCOMPARE(forward({argument}), 2);
    QVERIFY2(m_forwardErrors.contains(says.toUtf8()), m_forwardErrors.constData());
    QVERIFY(!QFileInfo::exists(InvocationChannel::socketPath())); // no app was started
    QVERIFY(!QFileInfo::exists(folder("home") + "/varnhistory.db"));
    QVERIFY(startApp());
    QVERIFY(serving());
    m_forwardErrors.clear();
    QCOMPARE(forward({argument}), 2);
    QVERIFY2(m_forwardErrors.contains(says.toUtf8()), m_forwardErrors.constData());
    QCOMPARE(m_app->state(), QProcess::Running);
    QVERIFY(stopApp());
    QCOMPARE(storedQueues(), QList<QStringList>{});
}

void test_varn_app::helpPrintsTheUsage() {
    QByteArray out;
    QCOMPARE(forward({"--help"}, nullptr, &out), 0);
    QVERIFY2(out.startsWith("usage: varn [URL]"), out.constData());
    QVERIFY(!QFileInfo::exists(InvocationChannel::socketPath()));
    QCOMPARE(forward({"-h"}, nullptr, &out), 0);
    QVERIFY(out.startsWith("usage: varn"));
}

// What comes through the socket from anything else than `varn` is checked as the command line
// is: the app answers each refusal with its reason and queues only the URL.
void test_varn_app::theSocketChecksWhatArrivesAsTheCommandLineDoes() {
    QVERIFY(startApp());
    QVERIFY(serving());
    const auto send = [&](const QStringList& arguments) -> QByteArray {
        QLocalSocket socket;
        socket.connectToServer(InvocationChannel::socketPath());
        if (!socket.waitForConnected(START_TIMEOUT_MS))
            return "not connected";
        socket.write(varn::platform::InvocationConnection::frame(arguments));
        QByteArray said;
        const auto line = [&] {
            while (!socket.canReadLine() && socket.waitForReadyRead(START_TIMEOUT_MS)) {
            }
            return socket.readLine();
        };
        said = line();
        if (said != "READY\n")
            return said;
        socket.write("GO\n");
        return line();
    };
    for (const QString& text : {QStringLiteral("file:///etc/shadow"), QStringLiteral("--platform"),
                                QStringLiteral("https://example.org/a\u0000b"),
                                "https://example.org/" + QString(40000, 'a')}) {
        const QByteArray answer = send({text});
        QVERIFY2(answer.startsWith("NO "), answer.constData());
    }
    QCOMPARE(send({"https://example.org/good.zip"}), QByteArray("OK\n"));
    QVERIFY(stopApp());
    QCOMPARE(storedQueues(), QList<QStringList>{{"https://example.org/good.zip"}});
}

// Without XDG_RUNTIME_DIR the socket's folder is in the temporary folder, where anyone can make
// varn-UID first: the app and the later starts meet in a folder beside the database instead,
// say why, and there is still one app.
void test_varn_app::aRuntimeFolderMadeBySomeoneElseGivesWayToOneInTheHome() {
    qunsetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(folder("tmp"));
    m_oldTmpDir = qgetenv("TMPDIR");
    m_restoreTmpDir = true;
    qputenv("TMPDIR", QFile::encodeName(folder("tmp")));
    const QString taken = folder("tmp") + "/varn-" + QString::number(::geteuid());
    QVERIFY(QDir().mkpath(taken));
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(taken).constData(), 0777) == 0);
    QVERIFY(startApp());
    QVERIFY(serving());
    QCOMPARE(forward({"https://example.org/second.zip"}), 0);
    QVERIFY2(m_forwardErrors.contains(taken.toUtf8() + " is not private") &&
                 m_forwardErrors.contains("/.varn-run instead"),
             m_forwardErrors.constData());
    QCOMPARE(m_app->state(), QProcess::Running);
    QVERIFY(stopApp());
    QVERIFY(m_appErrors.contains("/.varn-run instead"));
    QCOMPARE(storedQueues(), QList<QStringList>{{"https://example.org/second.zip"}});
}

void test_varn_app::aSocketLeftByAKilledAppDoesNotStopTheNextStart() {
    QVERIFY(startApp());
    QVERIFY(serving());
    m_app->kill(); // SIGKILL: nothing is cleaned up
    QVERIFY(m_app->waitForFinished(START_TIMEOUT_MS));
    QVERIFY(QFileInfo::exists(InvocationChannel::socketPath()));

    // The next start runs (it does not hand its arguments to nobody, nor give up).
    QVERIFY(startApp());
    QVERIFY(serving());
    QCOMPARE(forward({"https://example.org/after.zip"}), 0);
    QVERIFY(stopApp());
    QCOMPARE(storedQueues(), QList<QStringList>{{"https://example.org/after.zip"}});
}

void test_varn_app::aDatabaseThatCannotBeOpenedIsSaidAndLeftAlone() {
    const QString file = folder("home") + "/varnhistory.db";
    const QByteArray garbage = varn::test::TestHttpServer::makeBody(8192, 5);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    QVERIFY(startApp());
    QVERIFY(serving());
    QTRY_VERIFY_WITH_TIMEOUT(
        (m_appErrors += m_app->readAllStandardError()).contains(QFile::encodeName(file)),
        START_TIMEOUT_MS);
    QVERIFY(m_appErrors.contains("The database cannot be opened"));
    // A URL handed over now cannot be queued; the app says so and runs on, and the sender says
    // it was not handed over, and why.
    QCOMPARE(forward({"https://example.org/later.zip"}), 1);
    QVERIFY2(m_forwardErrors.contains("the running VARN did not take the URL: "),
             m_forwardErrors.constData());
    QCOMPARE(m_app->state(), QProcess::Running);
    QVERIFY(stopApp());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), garbage);
    QCOMPARE(QDir(folder("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"varnhistory.db"});
}

QTEST_GUILESS_MAIN(test_varn_app)
#include "test_varn_app.moc"
