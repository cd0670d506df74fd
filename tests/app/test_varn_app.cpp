// The real `varn` binary, offscreen, in folders of the test's own: a second `varn URL` hands its
// URL to the running app and exits 0 at once; the running app queues it; a socket left by a
// killed app does not stop the next start; a database that cannot be opened is said, named and
// left as it was, while the app runs on.
#include "platform/InvocationChannel.h"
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
#include <memory>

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
    void aSocketLeftByAKilledAppDoesNotStopTheNextStart();
    void aDatabaseThatCannotBeOpenedIsSaidAndLeftAlone();

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "VARN_HOME_DIR", "VARN_DOCUMENTS_DIR",
              "VARN_CONFIG_DIR", "VARN_CHUNK_DIR", "XDG_RUNTIME_DIR", "VARN_DB_PASSWORD"})
            env.insert(QLatin1String(name), qEnvironmentVariable(name));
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
    int forward(const QStringList& arguments, qint64* elapsedMs = nullptr) {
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
    // A URL handed over now cannot be queued; the app says so and runs on.
    QCOMPARE(forward({"https://example.org/later.zip"}), 0);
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
