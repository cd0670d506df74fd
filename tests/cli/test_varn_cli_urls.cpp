// URLs and names as varn-cli meets them from a user and from a hostile server: a URL is
// requested exactly as given (an escaped delimiter of a signed link stays escaped), the file is
// named after the path's last segment (never the query or fragment, never hidden or of the part
// files' pattern, nothing in it that turns the text around), it gets the mode the umask says,
// and no line of varn-cli shows a password or anything a terminal would act on.
#include "CliRunner.h"
#include "downloadManager/PartFile.h"
#include "downloadManager/PercentDecoding.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "tables/ProgressRecords.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/dataBaseManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

Q_DECLARE_METATYPE(TestResource)

class TestVarnCliUrls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void requestsTheUrlAsGiven_data();
    void requestsTheUrlAsGiven();
    void servedNamesAreNeverHiddenOrReversed_data();
    void servedNamesAreNeverHiddenOrReversed();
    void finishedFileFollowsTheUmask_data();
    void finishedFileFollowsTheUmask();
    void historyShowsEachRowOnOneLine();
    void historyRowsOfOlderBuildsShowSafely();
    void passwordsWorkAndNeverShow_data();
    void passwordsWorkAndNeverShow();
    void queueRunMasksItsLines();
    void queueEntryOfASignedLinkResumesAndIsDone();
    void resumeFromAnotherUrlRequestsItAsGiven();
    void recordOfAnOlderBuildStillResumes();

private:
    QProcessEnvironment environment() const;
    CliRun cli(const QStringList& args) const { return runCli(args, environment()); }
    // Starts `args`, waits for the first progress line, lets it run a little, sends SIGINT.
    CliRun interrupted(const QStringList& args) const;
    QString docs() const { return m_state->filePath(QStringLiteral("DOCUMENTS")); }
    void serve(const QString& path, qint64 bytesPerSecond = 0);
    // The request targets the server received for `path`, each once.
    QSet<QByteArray> targetsOf(const QString& path) const;
    void openDatabase() const;
    static void closeDatabase();

    TestHttpServer m_server;
    QByteArray m_body = TestHttpServer::makeBody(300000, 15);
    std::unique_ptr<QTemporaryDir> m_state;
};

void TestVarnCliUrls::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    QVERIFY(m_server.isListening());
}

void TestVarnCliUrls::init() {
    m_state = std::make_unique<QTemporaryDir>();
    m_server.clearRequests();
}

QProcessEnvironment TestVarnCliUrls::environment() const {
    QProcessEnvironment env = cliEnvironment(m_state->path(), QStringLiteral("0123456789abcdef"));
    env.insert(QStringLiteral("VARN_LOW_SPEED_TIME"), QStringLiteral("3"));
    return env;
}

CliRun TestVarnCliUrls::interrupted(const QStringList& args) const {
    return interruptedRun(args, environment(), 300, SIGINT);
}

void TestVarnCliUrls::serve(const QString& path, qint64 bytesPerSecond) {
    TestResource r;
    r.body = m_body;
    r.bytesPerSecond = bytesPerSecond;
    m_server.setResource(path, r);
}

QSet<QByteArray> TestVarnCliUrls::targetsOf(const QString& path) const {
    QSet<QByteArray> targets;
    for (const auto& request : m_server.requests(path))
        targets.insert(request.path);
    return targets;
}

void TestVarnCliUrls::openDatabase() const {
    for (const char* name : {"HOME", "CONFIG"})
        qputenv(QStringLiteral("VARN_%1_DIR").arg(name).toLatin1(),
                m_state->filePath(name).toLocal8Bit());
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    varn::VARNDBManager::instance().initDB();
}

void TestVarnCliUrls::closeDatabase() {
    varn::db::dataBaseManager::shutdown();
    varn::VARNDBManager::release();
}

// A signed or tokenised link fetches what it names: its escapes go out as typed. The name is the
// path's last segment, decoded, without the query or fragment; the history shows the URL
// readably without turning an escaped delimiter into a real one.
void TestVarnCliUrls::requestsTheUrlAsGiven_data() {
    QTest::addColumn<QString>("resource"); // the path the server serves, as requested
    QTest::addColumn<QString>("typed");    // the path and query on the command line
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // in the history
    QTest::newRow("signed query") << "/f.bin"
                                  << "/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3"
                                  << QByteArray("/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3")
                                  << "f.bin"
                                  << "/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3";
    QTest::newRow("escaped delimiters in the path")
        << "/a%2Fb%3Fc%23d.bin"
        << "/a%2Fb%3Fc%23d.bin?k=1%262" << QByteArray("/a%2Fb%3Fc%23d.bin?k=1%262") << "ab_c#d.bin"
        << "/a%2Fb%3Fc%23d.bin?k=1%262";
    QTest::newRow("token and fragment")
        << "/one.bin"
        << "/one.bin?sig=SECRET#frag" << QByteArray("/one.bin?sig=SECRET") << "one.bin"
        << "/one.bin?sig=SECRET#frag";
    QTest::newRow("blank and UTF-8")
        << "/My%20%D1%84.bin"
        << "/My%20%D1%84.bin" << QByteArray("/My%20%D1%84.bin") << QString::fromUtf8("My ф.bin")
        << QString::fromUtf8("/My ф.bin");
}

void TestVarnCliUrls::requestsTheUrlAsGiven() {
    QFETCH(QString, resource);
    QFETCH(QString, typed);
    QFETCH(QByteArray, target);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    serve(resource);
    const CliRun run = cli({"get", m_server.url(typed), "--parts", "3"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.outLines.last(), docs() + '/' + name);
    QCOMPARE(readFile(docs() + '/' + name), m_body);
    QCOMPARE(targetsOf(resource), QSet<QByteArray>{target});
    const CliRun history = cli({"history"});
    QCOMPARE(history.outLines.size(), 1);
    const QStringList row = history.outLines.first().split('\t');
    QCOMPARE(row.value(2), name);
    QCOMPARE(row.value(3), m_server.url(shown));
}

// What a server names a file can neither hide it among our part files (which the start-up
// sweep deletes) nor show it as another file type.
void TestVarnCliUrls::servedNamesAreNeverHiddenOrReversed_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("name");
    QTest::newRow("part file name in the URL")
        << "/.varn-evil1.part" << QByteArray() << "varn-evil1.part";
    QTest::newRow("part file name in Content-Disposition")
        << "/dir/" << QByteArray("attachment; filename=\".varn-evil22.part\"")
        << "varn-evil22.part";
    QTest::newRow("hidden name") << "/..profile" << QByteArray() << "profile";
    QTest::newRow("right-to-left override in the URL")
        << "/invoice%E2%80%AEgpj.exe" << QByteArray() << "invoicegpj.exe";
    QTest::newRow("right-to-left override in Content-Disposition")
        << "/dl/" << QByteArray("attachment; filename=\"invoice\xE2\x80\xAEgpj.exe\"")
        << "invoicegpj.exe";
}

void TestVarnCliUrls::servedNamesAreNeverHiddenOrReversed() {
    QFETCH(QString, path);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, name);
    TestResource r;
    r.body = m_body;
    r.contentDisposition = disposition;
    m_server.setResource(path, r);
    const CliRun run = cli({"get", m_server.url(path)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.outLines.last(), docs() + '/' + name);
    QVERIFY(!varn::PartFile::isPartFileName(name));
    // The next start sweeps what it takes for part files: the finished file stays.
    QCOMPARE(cli({"history"}).exitCode, 0);
    QCOMPARE(readFile(docs() + '/' + name), m_body);
    QCOMPARE(QDir(docs()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestVarnCliUrls::finishedFileFollowsTheUmask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("002") << 002 << 0664;
    QTest::newRow("077") << 077 << 0600;
}

void TestVarnCliUrls::finishedFileFollowsTheUmask() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    serve(QStringLiteral("/mode.bin"));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setChildProcessModifier([mask] { ::umask(static_cast<mode_t>(mask)); });
    process.start(QStringLiteral(VARN_CLI), {"get", m_server.url("/mode.bin")});
    QVERIFY(process.waitForStarted(kRunTimeoutMs));
    const CliRun run = collect(process, 0);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(docs() + "/mode.bin").constData(), &st), 0);
    QCOMPARE(static_cast<int>(st.st_mode & 07777), mode);
}

// A URL may spell a line break, a tab, a NUL or a terminal escape: the history still has one
// line per download, four fields each, and shows them as their escapes.
void TestVarnCliUrls::historyShowsEachRowOnOneLine() {
    const QStringList paths{"/h/nl%0Aline.bin", "/h/tab%09x.bin",         "/h/esc%1B%5B31mred.bin",
                            "/h/nul%00cut.bin", "/h/rlo%E2%80%AEgpj.exe", "/h/del%7F%C2%85.bin"};
    for (const QString& path : paths) {
        serve(path);
        const CliRun run = cli({"get", m_server.url(path), "--parts", "1"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(VARN_CLI), {"history"});
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    const QByteArray out = process.readAllStandardOutput();
    QCOMPARE(out.count('\n'), paths.size());
    for (const char c : out)
        QVERIFY2(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n', out.constData());
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    const QStringList names{"nlline.bin", "tabx.bin",   "esc[31mred.bin",
                            "nulcut.bin", "rlogpj.exe", "del.bin"};
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QStringList row = lines.at(i).split('\t');
        QCOMPARE(row.size(), 4);
        QCOMPARE(row.at(2), names.at(i));
        QCOMPARE(row.at(3), m_server.url(paths.at(i)));
    }
}

// Older builds kept the URL decoded, raw controls included, and names as servers sent them.
void TestVarnCliUrls::historyRowsOfOlderBuildsShowSafely() {
    QVERIFY(cli({"history"}).exitCode == 0); // makes the database
    openDatabase();
    varn::VARNDBManager::instance().addDownload(
        varn::db::Record{{varn::keys::FILE_NAME, QString::fromUtf8("invoice\u202Egpj.exe")},
                         {varn::keys::FILE_URL, QStringLiteral("http://h/a\nb\tc\x1B[2Jd")},
                         {varn::keys::SUCCESS, 1},
                         {varn::keys::DATE, QDateTime::currentDateTime()}});
    varn::VARNDBManager::instance().addDownload(
        varn::db::Record{{varn::keys::FILE_NAME, QStringLiteral("p.bin")},
                         {varn::keys::FILE_URL, QStringLiteral("http://bob:se/cret@h/p.bin")},
                         {varn::keys::SUCCESS, 1},
                         {varn::keys::DATE, QDateTime::currentDateTime()}});
    closeDatabase();
    const CliRun history = cli({"history"});
    QCOMPARE(history.outLines.size(), 2);
    const QStringList first = history.outLines.first().split('\t');
    QCOMPARE(first.size(), 4);
    QCOMPARE(first.at(2), QStringLiteral("invoice%E2%80%AEgpj.exe"));
    QCOMPARE(first.at(3), QStringLiteral("http://h/a%0Ab%09c%1B[2Jd"));
    QCOMPARE(history.outLines.last().split('\t').value(3),
             QStringLiteral("http://***:***@h/p.bin"));
}

// A password may hold any character once escaped; it reaches the server decoded, as the
// password, and shows nowhere.
void TestVarnCliUrls::passwordsWorkAndNeverShow_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    QTest::newRow("escaped /") << "se%2FcretA"
                               << "se/cretA";
    QTest::newRow("escaped ?") << "se%3FcretB"
                               << "se?cretB";
    QTest::newRow("escaped #") << "se%23cretC"
                               << "se#cretC";
    QTest::newRow("escaped @") << "p%40ssD"
                               << "p@ssD";
}

void TestVarnCliUrls::passwordsWorkAndNeverShow() {
    QFETCH(QString, typed);
    QFETCH(QString, password);
    serve(QStringLiteral("/private.bin"));
    // Not by arg(): the escapes would be taken for its place markers.
    const QString url =
        "http://alice:" + typed + "@127.0.0.1:" + QString::number(m_server.port()) + "/private.bin";
    const CliRun run = cli({"get", url, "--parts", "2"});
    const CliRun history = cli({"history"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QByteArray basic = "Basic " + ("alice:" + password.toUtf8()).toBase64();
    for (const auto& request : m_server.requests("/private.bin"))
        QCOMPARE(request.header("Authorization"), basic);
    QCOMPARE(history.outLines.first().split('\t').value(3),
             QStringLiteral("http://***:***@127.0.0.1:%1/private.bin").arg(m_server.port()));
    const QString everything =
        (run.outLines + run.errLines + history.outLines + history.errLines).join('\n');
    QVERIFY2(!everything.contains(password.mid(2)) && !everything.contains(typed.mid(5)),
             qPrintable(everything));
}

void TestVarnCliUrls::queueRunMasksItsLines() {
    serve(QStringLiteral("/q1.bin"));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    const CliRun added = cli({"queue", "add", "q", "http://bob:hunter2@" + host + "/q1.bin",
                              "http://bob:hunter3@" + host + "/missing.bin"});
    QCOMPARE(added.exitCode, 0);
    const CliRun run = cli({"queue", "run", added.outLines.first()});
    QCOMPARE(run.exitCode, 1); // the second entry is not there
    const QString err = run.errLines.join('\n');
    QVERIFY2(err.contains("[1/2] started: http://***:***@" + host + "/q1.bin"), qPrintable(err));
    QVERIFY2(err.contains("[2/2] started: http://***:***@" + host + "/missing.bin"),
             qPrintable(err));
    QVERIFY2(!err.contains("hunter"), qPrintable(err));
}

// The entry holds the URL as typed and its saved download the URL as given: the next run finds
// the saved bytes, requests the link as typed, and marks the entry done.
void TestVarnCliUrls::queueEntryOfASignedLinkResumesAndIsDone() {
    const QString typed = m_server.url("/q/f.bin?sig=ab%2Bcd%3D%26x%3D1");
    m_body = TestHttpServer::makeBody(3000000, 16);
    serve(QStringLiteral("/q/f.bin"), 400000);
    const CliRun added = cli({"queue", "add", "q", typed});
    const QString id = added.outLines.value(0);
    QCOMPARE(interrupted({"queue", "run", id}).exitCode, 3);
    serve(QStringLiteral("/q/f.bin"));
    const CliRun again = cli({"queue", "run", id});
    QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
    QCOMPARE(readFile(docs() + "/f.bin"), m_body);
    QCOMPARE(targetsOf("/q/f.bin"), QSet<QByteArray>{"/q/f.bin?sig=ab%2Bcd%3D%26x%3D1"});
    // Went on from the saved bytes: only the first run's first part asked for the first byte
    // (besides the probes).
    int fromZero = 0;
    for (const auto& request : m_server.requests("/q/f.bin")) {
        const QByteArray range = request.header("Range");
        fromZero += range.startsWith("bytes=0-") && range != "bytes=0-1024" ? 1 : 0;
    }
    QCOMPARE(fromZero, 1);
    QCOMPARE(cli({"queue", "list"}).outLines.value(0), id + "\tq\t1/1\tfinished");
}

void TestVarnCliUrls::resumeFromAnotherUrlRequestsItAsGiven() {
    m_body = TestHttpServer::makeBody(3000000, 17);
    serve(QStringLiteral("/first/f.bin"), 400000);
    QCOMPARE(interrupted({"get", m_server.url("/first/f.bin"), "--parts", "2"}).exitCode, 3);
    serve(QStringLiteral("/mirror/f.bin"));
    const CliRun moved = cli({"resume", "--url", m_server.url("/mirror/f.bin?token=a%2Bb%3D%3D")});
    QVERIFY2(moved.exitCode == 0, qPrintable(describe(moved)));
    QCOMPARE(readFile(docs() + "/f.bin"), m_body);
    QCOMPARE(targetsOf("/mirror/f.bin"), QSet<QByteArray>{"/mirror/f.bin?token=a%2Bb%3D%3D"});
}

// A saved download of an older build holds its URL decoded: it is requested as that build
// requested it, and finishes.
void TestVarnCliUrls::recordOfAnOlderBuildStillResumes() {
    const QString path = QStringLiteral("/old/My%20File%D1%84.bin");
    m_body = TestHttpServer::makeBody(3000000, 18);
    serve(path, 400000);
    QCOMPARE(interrupted({"get", m_server.url(path), "--parts", "2"}).exitCode, 3);
    openDatabase();
    const varn::db::Record stored = *varn::VARNDBManager::lastProgressRecord();
    varn::SavedDownloadRecord saved = varn::savedDownloadOf(stored);
    saved.uri = varn::percentDecode(saved.uri);
    QCOMPARE(saved.uri, m_server.url(QString::fromUtf8("/old/My Fileф.bin")));
    varn::VARNDBManager::instance().updateProgress(varn::replacedProgressRecord(stored, saved));
    closeDatabase();
    serve(path);
    m_server.clearRequests();
    const CliRun resumed = cli({"resume"});
    QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
    QCOMPARE(readFile(docs() + QString::fromUtf8("/My Fileф.bin")), m_body);
    QCOMPARE(targetsOf(path), QSet<QByteArray>{path.toLatin1()});
}

QTEST_GUILESS_MAIN(TestVarnCliUrls)
#include "test_varn_cli_urls.moc"
