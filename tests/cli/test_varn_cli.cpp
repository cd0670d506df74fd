// The real varn-cli process, as a script meets it: the path of a correct file on stdout and exit
// 0, or one clear "varn-cli: " line on stderr, a non-zero exit code, no file left behind and no
// hang.
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>

using varn::test::filesIn;
using varn::test::TestHttpServer;
using varn::test::TestResource;

Q_DECLARE_METATYPE(TestResource)

#include "CliRunner.h"

namespace {

// A failure must be reported quickly, not after a long series of retries.
constexpr qint64 kFailFastMs = 15000;

const QString kUsageStart =
    QStringLiteral("usage: varn-cli get URL [--parts N] [--dir DIR] [--retries R] "
                   "[--checksum ALGO=HEX]");

quint16 refusedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort(); // closed on return: nothing listens there any more
}

// The child starts with SIGINT and SIGTERM blocked, as under a parent that holds them back: one
// sent before varn-cli has its handlers waits instead of ending the process in the dynamic
// loader, which no handler could prevent.
void holdBackInterrupts(QProcess& process) {
    process.setChildProcessModifier([] {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, nullptr);
    });
}

} // namespace

class TestVarnCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void answersTheCommandWord_data();
    void answersTheCommandWord();
    void printsTheUsageOfEachCommand_data();
    void printsTheUsageOfEachCommand();
    void takesOptionsInEveryForm_data();
    void takesOptionsInEveryForm();
    void writesFileAndPrintsPath_data();
    void writesFileAndPrintsPath();
    void failsWithOneClearLine_data();
    void failsWithOneClearLine();
    void reportsLongestEventThreadGap();
    void earlyInterruptEndsTheRun_data();
    void earlyInterruptEndsTheRun();
    void damagedSavedDownloadFailsAtOnce();

private:
    QProcessEnvironment environment() const;
    CliRun get(const QString& outDir, const QStringList& rest,
               const QProcessEnvironment& env) const;

    QTemporaryDir m_chunks;
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QTemporaryDir m_outRoot;
    std::unique_ptr<TestHttpServer> m_server;
    QByteArray m_body;
};

void TestVarnCli::initTestCase() {
    for (const QTemporaryDir* dir : {&m_chunks, &m_home, &m_config, &m_outRoot})
        QVERIFY(dir->isValid());
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    m_body = TestHttpServer::makeBody(3 * 1024 * 1024 + 5, 7);
    TestResource plain;
    plain.body = m_body;
    m_server->setResource(QStringLiteral("/file.bin"), plain);
    TestResource gzip = plain;
    gzip.contentEncoding = "gzip";
    m_server->setResource(QStringLiteral("/compressed.bin"), gzip);
    TestResource slow = plain;
    slow.bytesPerSecond = 64 * 1024; // about 6 s with 8 parts: an ignored interrupt shows
    m_server->setResource(QStringLiteral("/slow.bin"), slow);
    TestResource toFile;
    toFile.redirectTo = "file:///etc/passwd";
    m_server->setResource(QStringLiteral("/to-file"), toFile);
    TestResource loop;
    loop.redirectTo = "/loop";
    m_server->setResource(QStringLiteral("/loop"), loop);
}

// A run that ends, well or badly, takes its chunk files with it.
void TestVarnCli::cleanup() {
    QStringList left;
    for (const QString& path : filesIn(m_chunks.path())) {
        if (QFileInfo(path).fileName() != QStringLiteral(".lock"))
            left.append(path);
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

QProcessEnvironment TestVarnCli::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARN_CHUNK_DIR"), m_chunks.path());
    env.insert(QStringLiteral("VARN_HOME_DIR"), m_home.path());
    env.insert(QStringLiteral("VARN_CONFIG_DIR"), m_config.path());
    env.insert(QStringLiteral("VARN_DOCUMENTS_DIR"), m_outRoot.filePath(QStringLiteral("docs")));
    env.insert(QStringLiteral("VARN_LOW_SPEED_TIME"), QStringLiteral("3"));
    env.remove(QStringLiteral("VARN_STALL_REPORT"));
    return env;
}

// "get --dir OUT" followed by `rest`, so that an option at the end of `rest` stays at the end.
CliRun TestVarnCli::get(const QString& outDir, const QStringList& rest,
                        const QProcessEnvironment& env) const {
    return runCli(QStringList{QStringLiteral("get"), QStringLiteral("--dir"), outDir} + rest, env);
}

// The first argument instead of a command: help and version on stdout, or one error line and the
// usage on stderr.
void TestVarnCli::answersTheCommandWord_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outLine"); // the first line on stdout, for a success
    QTest::addColumn<QString>("errorLine");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << kUsageStart << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << kUsageStart << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "varn-cli " VARN_VERSION << "";
    QTest::newRow("--help and more") << QStringList{"--help", "get"} << 2 << ""
                                     << "varn-cli: unexpected argument get";
    QTest::newRow("--version and more") << QStringList{"--version", "--help"} << 2 << ""
                                        << "varn-cli: unexpected argument --help";
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "varn-cli: no command given";
    QTest::newRow("unknown command") << QStringList{"fetch"} << 2 << ""
                                     << "varn-cli: unknown command fetch";
    QTest::newRow("help as a word") << QStringList{"help"} << 2 << ""
                                    << "varn-cli: unknown command help";
}

void TestVarnCli::answersTheCommandWord() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outLine);
    QFETCH(QString, errorLine);
    const CliRun run = runCli(args, environment());
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(describe(run)));
    if (exitCode == 0) {
        QVERIFY2(run.errLines.isEmpty() && !run.outLines.isEmpty(), qPrintable(describe(run)));
        QCOMPARE(run.outLines.first(), outLine);
        return;
    }
    QVERIFY2(run.outLines.isEmpty(), qPrintable(describe(run)));
    QCOMPARE(errorLines(run), QStringList{errorLine});
    QVERIFY2(run.errLines.contains(kUsageStart), qPrintable(describe(run)));
}

// COMMAND --help, wherever it stands among the command's arguments: that command's synopsis and
// exactly the options it takes, on stdout, exit 0, nothing downloaded or opened.
void TestVarnCli::printsTheUsageOfEachCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("synopsis");
    QTest::addColumn<QStringList>("options");
    const QString help = QStringLiteral("-h, --help");
    const QStringList get{kUsageStart};
    const QStringList getOptions{"-p, --parts N", "-d, --dir DIR", "-r, --retries R",
                                 "--checksum ALGO=HEX", help};
    QTest::newRow("get --help") << QStringList{"get", "--help"} << get << getOptions;
    QTest::newRow("get -h") << QStringList{"get", "-h"} << get << getOptions;
    QTest::newRow("get URL --help")
        << QStringList{"get", "http://127.0.0.1:1/a.bin", "--help"} << get << getOptions;
    QTest::newRow("resume --help")
        << QStringList{"resume", "--help"}
        << QStringList{"usage: varn-cli resume [--url URL] [--dir DIR] [--retries R]"}
        << QStringList{"-u, --url URL", "-d, --dir DIR", "-r, --retries R", help};
    QTest::newRow("history -h") << QStringList{"history", "-h"}
                                << QStringList{"usage: varn-cli history [--clear]"}
                                << QStringList{"--clear", help};
    const QStringList queue{"usage: varn-cli queue add NAME URL...", "       varn-cli queue list",
                            "       varn-cli queue run ID [--dir DIR]",
                            "       varn-cli queue remove ID"};
    QTest::newRow("queue --help") << QStringList{"queue", "--help"} << queue
                                  << QStringList{"-d, --dir DIR", help};
    QTest::newRow("queue add --help")
        << QStringList{"queue", "add", "--help"} << QStringList{queue.first()} << QStringList{help};
    QTest::newRow("queue run 1 -h") << QStringList{"queue", "run", "1", "-h"}
                                    << QStringList{"usage: varn-cli queue run ID [--dir DIR]"}
                                    << QStringList{"-d, --dir DIR", help};
}

void TestVarnCli::printsTheUsageOfEachCommand() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, synopsis);
    QFETCH(QStringList, options);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VARN_HOME_DIR"), home.path());
    const CliRun run = runCli(args, env);
    QVERIFY2(run.finished && run.exitCode == 0 && run.errLines.isEmpty(),
             qPrintable(describe(run)));
    QCOMPARE(run.outLines.mid(0, synopsis.size()), synopsis);
    QStringList shown;
    static const QRegularExpression option(QStringLiteral("^  ((-\\w, |    )--\\w+( \\S+)?)  "));
    for (const QString& line : run.outLines) {
        if (const auto m = option.match(line); m.hasMatch())
            shown.append(m.captured(1).trimmed());
    }
    QCOMPARE(shown, options);
    QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Each option by its long and its short name, its value after it or joined to it: the file lands
// in the folder the option names, which no other argument gives.
void TestVarnCli::takesOptionsInEveryForm_data() {
    QTest::addColumn<QStringList>("options"); // DIR stands for the output folder
    QTest::newRow("--dir DIR --parts N") << QStringList{"--dir", "DIR", "--parts", "4"};
    QTest::newRow("--dir=DIR --parts=N") << QStringList{"--dir=DIR", "--parts=4"};
    QTest::newRow("-d DIR -p N -r R") << QStringList{"-d", "DIR", "-p", "4", "-r", "2"};
    QTest::newRow("-dDIR -pN -rR") << QStringList{"-dDIR", "-p4", "-r0"};
    QTest::newRow("--retries=R -d=DIR") << QStringList{"--retries=3", "-d=DIR"};
}

void TestVarnCli::takesOptionsInEveryForm() {
    QFETCH(QStringList, options);
    QTemporaryDir out(m_outRoot.filePath(QStringLiteral("forms-XXXXXX")));
    options.replaceInStrings(QStringLiteral("DIR"), out.path());
    const QString url = m_server->url(QStringLiteral("/file.bin"));
    const CliRun run = runCli(QStringList{QStringLiteral("get"), url} + options, environment());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(filesIn(out.path()),
             QStringList{QDir(out.path()).absoluteFilePath(QStringLiteral("file.bin"))});
}

void TestVarnCli::writesFileAndPrintsPath_data() {
    QTest::addColumn<QString>("typedPath");
    QTest::addColumn<TestResource>("resource");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<bool>("retries");
    QTest::addColumn<QString>("recordedPath"); // of the URL in the history
    TestResource plain;
    plain.body = TestHttpServer::makeBody(1024 * 1024 + 11, 3);
    QTest::newRow("8 parts") << "/a.bin" << plain << "8"
                             << "a.bin" << false << "/a.bin";
    QTest::newRow("1 part") << "/a.bin" << plain << "1"
                            << "a.bin" << false << "/a.bin";
    QTest::newRow("blank in the name") << "/My%20File.bin" << plain << "4"
                                       << "My File.bin" << false << "/My File.bin";
    QTest::newRow("UTF-8 name") << "/%D1%84%D0%B0%D0%B9%D0%BB.bin" << plain << "4"
                                << QString::fromUtf8("файл.bin") << false
                                << QString::fromUtf8("/файл.bin");
    TestResource dropping = plain;
    dropping.dropAfter = 100000;
    dropping.dropCount = 3;
    QTest::newRow("drops mid-chunk") << "/a.bin" << dropping << "4"
                                     << "a.bin" << true << "/a.bin";
    TestResource noRanges = plain;
    noRanges.ranges = false;
    QTest::newRow("server ignores ranges") << "/a.bin" << noRanges << "8"
                                           << "a.bin" << false << "/a.bin";
}

void TestVarnCli::writesFileAndPrintsPath() {
    QFETCH(QString, typedPath);
    QFETCH(TestResource, resource);
    QFETCH(QString, parts);
    QFETCH(QString, writtenName);
    QFETCH(bool, retries);
    QFETCH(QString, recordedPath);
    m_server->setResource(typedPath, resource);
    QTemporaryDir out(m_outRoot.filePath(QStringLiteral("out-XXXXXX")));
    const CliRun run = get(out.path(), {m_server->url(typedPath), QStringLiteral("--parts"), parts},
                           environment());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(!run.outLines.isEmpty(), qPrintable(describe(run)));
    const QString path = run.outLines.last();
    QCOMPARE(path, QDir(out.path()).absoluteFilePath(writtenName));
    QCOMPARE(filesIn(out.path()), QStringList{path});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == resource.body, "the written bytes differ from the served ones");
    const bool retried = std::any_of(run.errLines.begin(), run.errLines.end(), isRetryNote);
    QVERIFY2(retried == retries, qPrintable(describe(run)));
    const CliRun history = runCli({QStringLiteral("history")}, environment());
    QVERIFY2(!history.outLines.isEmpty(), qPrintable(describe(history)));
    const QStringList row = history.outLines.last().split(u'\t');
    QCOMPARE(row.value(2), writtenName);
    QCOMPARE(row.value(3), m_server->url(recordedPath));
}

void TestVarnCli::failsWithOneClearLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("fragment");
    const QString url = m_server->url(QStringLiteral("/file.bin"));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(refusedPort());
    QTest::newRow("ftp URL") << QStringList{"ftp://127.0.0.1/file.bin"} << 2
                             << "not an http or https URL";
    QTest::newRow("credentials in a bad URL")
        << QStringList{"ftp://bob:secret@127.0.0.1/file.bin"} << 2
        << "not an http or https URL: ftp://***:***@127.0.0.1/file.bin";
    QTest::newRow("credentials in a second URL")
        << QStringList{url, "http://bob:secret@127.0.0.1/file.bin"} << 2
        << "unexpected argument http://***:***@127.0.0.1/file.bin";
    QTest::newRow("not a URL") << QStringList{"not a url"} << 2
                               << "not an http or https URL: not a url";
    QTest::newRow("missing URL") << QStringList{} << 2 << "no URL given";
    QTest::newRow("0 parts") << QStringList{url, "--parts", "0"} << 2
                             << "--parts takes a whole number from 1 to 64";
    QTest::newRow("65 parts") << QStringList{url, "--parts", "65"} << 2
                              << "--parts takes a whole number from 1 to 64";
    QTest::newRow("unknown option")
        << QStringList{url, "--speed", "9"} << 2 << "unknown option --speed";
    QTest::newRow("unknown option last")
        << QStringList{url, "--quiet"} << 2 << "unknown option --quiet";
    QTest::newRow("--parts=0") << QStringList{url, "--parts=0"} << 2
                               << "--parts takes a whole number from 1 to 64";
    QTest::newRow("-p 65") << QStringList{url, "-p", "65"} << 2
                           << "--parts takes a whole number from 1 to 64";
    QTest::newRow("--parts -1") << QStringList{url, "--parts", "-1"} << 2
                                << "--parts takes a whole number from 1 to 64";
    QTest::newRow("-rX") << QStringList{url, "-rX"} << 2
                         << "--retries takes a whole number from 0 to 1000";
    QTest::newRow("--parts without a value")
        << QStringList{url, "--parts"} << 2 << "--parts needs a value";
    QTest::newRow("-p without a value") << QStringList{url, "-p"} << 2 << "-p needs a value";
    QTest::newRow("unknown short option") << QStringList{url, "-x"} << 2 << "unknown option -x";
    QTest::newRow("unknown option with a value")
        << QStringList{url, "--speed=9"} << 2 << "unknown option --speed";
    QTest::newRow("an option of another command")
        << QStringList{url, "--url", url} << 2 << "unknown option --url";
    // One status per kind of failure (ExitCode.h): the server refuses, cannot be reached, ...
    QTest::newRow("404") << QStringList{m_server->url(QStringLiteral("/missing.bin"))} << 5
                         << "HTTP 404";
    QTest::newRow("refused port") << QStringList{refused, "--retries", "1"} << 6
                                  << "giving up on the first request after 1 retries";
    QTest::newRow("unresolvable host")
        << QStringList{"http://nonexistent.invalid/file.bin", "--retries", "1"} << 6
        << "nonexistent.invalid";
    QTest::newRow("redirect to file:")
        << QStringList{m_server->url(QStringLiteral("/to-file"))} << 5
        << "varn-cli: the server redirects to file:///etc/passwd, which is not an http or https "
           "URL";
    QTest::newRow("redirect loop") << QStringList{m_server->url(QStringLiteral("/loop"))} << 5
                                   << "varn-cli: too many redirects (more than 10)";
    QTest::newRow("compressed answer")
        << QStringList{m_server->url(QStringLiteral("/compressed.bin"))} << 5
        << "the server compressed its answer";
}

void TestVarnCli::failsWithOneClearLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, fragment);
    QTemporaryDir outDir(m_outRoot.filePath(QStringLiteral("failed-XXXXXX")));
    const QString out = outDir.path();
    const CliRun run = get(out, args, environment());
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QVERIFY2(run.elapsedMs < kFailFastMs, qPrintable(describe(run)));
    QVERIFY2(errorLines(run).size() == 1 && errorLines(run).first().contains(fragment),
             qPrintable(describe(run)));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.outLines.isEmpty(), qPrintable(describe(run)));
    QCOMPARE(filesIn(out), QStringList());
}

void TestVarnCli::reportsLongestEventThreadGap() {
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VARN_STALL_REPORT"), QStringLiteral("1"));
    QTemporaryDir out(m_outRoot.filePath(QStringLiteral("out-XXXXXX")));
    const CliRun run = get(out.path(), {m_server->url(QStringLiteral("/file.bin"))}, env);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(!run.errLines.isEmpty(), qPrintable(describe(run)));
    static const QRegularExpression report(
        QStringLiteral("^varn-cli: longest event-thread gap: \\d+ ms$"));
    QVERIFY2(report.match(run.errLines.last()).hasMatch(), qPrintable(describe(run)));
    QCOMPARE(run.outLines.last(), QDir(out.path()).absoluteFilePath(QStringLiteral("file.bin")));
}

// SIGINT or SIGTERM at once after the start, before the process has set anything up: the run
// ends promptly with exit 3 and says that nothing was saved, instead of ignoring the interrupt
// and downloading to the end. A few starts, since where the signal lands varies with scheduling.
void TestVarnCli::earlyInterruptEndsTheRun_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestVarnCli::earlyInterruptEndsTheRun() {
    QFETCH(int, signalNumber);
    for (int attempt = 0; attempt < 4; ++attempt) {
        QTemporaryDir out(m_outRoot.filePath(QStringLiteral("early-XXXXXX")));
        QProcess process;
        process.setProcessEnvironment(environment());
        holdBackInterrupts(process);
        process.start(QStringLiteral(VARN_CLI), {QStringLiteral("get"), QStringLiteral("--dir"),
                                                 out.path(), m_server->url("/slow.bin")});
        QVERIFY(process.waitForStarted() && process.processId() > 0);
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        const CliRun run = collect(process, 0);
        QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
        QVERIFY2(errorLines(run) == QStringList{QStringLiteral(
                                        "varn-cli: interrupted before the download started; "
                                        "nothing was saved")},
                 qPrintable(describe(run)));
        QCOMPARE(filesIn(out.path()), QStringList());
    }
}

// A saved download whose record cannot be rebuilt ends the run while it starts: one line and
// exit 10 (a damaged record), not a process that waits for ever.
void TestVarnCli::damagedSavedDownloadFailsAtOnce() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("VARN_HOME_DIR", home.path().toLocal8Bit());
    qputenv("VARN_CONFIG_DIR", m_config.path().toLocal8Bit());
    varn::VARNDBManager::instance().initDB();
    const varn::db::Record damaged{{"uri", m_server->url(QStringLiteral("/file.bin"))},
                                   {"maxChunks", 0}};
    // Stored past VARNDBManager, which refuses to store such a record itself (as an older build
    // or a damaged file may have).
    varn::db::dataBaseManager::instance().insertInfo(
        varn::db::Record{{"queueId", 0},
                         {"chunckObject", damaged.toVariant()},
                         {"lastDate", QDateTime::currentDateTime()}},
        varn::VARNDBManager::DOWNLOAD_PROGRESS_TABLE_INDEX);
    varn::db::dataBaseManager::shutdown();
    varn::VARNDBManager::release();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VARN_HOME_DIR"), home.path());
    const CliRun run = runCli({QStringLiteral("resume")}, env);
    QVERIFY2(run.finished && run.exitCode == 10, qPrintable(describe(run)));
    QVERIFY2(errorLines(run).size() == 1 &&
                 errorLines(run).first().contains("the saved download cannot be resumed"),
             qPrintable(describe(run)));
}

QTEST_GUILESS_MAIN(TestVarnCli)
#include "test_varn_cli.moc"
