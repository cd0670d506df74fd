// varn-cli get --checksum: the assembled file is checked before it gets its name; a mismatch
// keeps nothing and exits with its own code, and the checksum travels with a saved download (its
// record, and the crash manifest of a killed run) so that a resumed download is checked too.
#include "CliRunner.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;

namespace {

constexpr int kChecksumExit = 32;

QString hexOf(const QByteArray& body, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(body, algorithm).toHex());
}

} // namespace

class TestVarnCliChecksum : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fileIsCheckedBeforeItIsNamed_data();
    void fileIsCheckedBeforeItIsNamed();
    void malformedChecksumIsRefusedBeforeAnyRequest_data();
    void malformedChecksumIsRefusedBeforeAnyRequest();
    void resumedDownloadIsChecked_data();
    void resumedDownloadIsChecked();

private:
    QProcessEnvironment environment() const;
    CliRun cli(const QStringList& args) const { return runCli(args, environment()); }
    // Starts `args`, waits for the first progress line, lets it run a little, sends `signal`.
    CliRun interrupted(const QStringList& args, int signal) const;
    QString docs() const { return m_state->filePath("DOCUMENTS"); }
    QStringList filesInDocs() const {
        return QDir(docs()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void verifyMismatchReported(const CliRun& run, const QString& expected) const;

    TestHttpServer m_server;
    QByteArray m_body = TestHttpServer::makeBody(3000000, 41);
    std::unique_ptr<QTemporaryDir> m_state;
};

void TestVarnCliChecksum::initTestCase() {
    QVERIFY2(QFile::exists(QStringLiteral(VARN_CLI)), VARN_CLI);
    QVERIFY(m_server.isListening());
    TestResource fast;
    fast.body = m_body;
    m_server.setResource("/f.bin", fast);
}

void TestVarnCliChecksum::init() {
    m_state = std::make_unique<QTemporaryDir>();
    m_server.clearRequests();
}

QProcessEnvironment TestVarnCliChecksum::environment() const {
    QProcessEnvironment env = cliEnvironment(m_state->path());
    env.insert(QStringLiteral("VARN_LOW_SPEED_TIME"), QStringLiteral("3"));
    return env;
}

CliRun TestVarnCliChecksum::interrupted(const QStringList& args, int signal) const {
    // Long enough for the crash manifest (written about once a second) to claim some bytes.
    return interruptedRun(args, environment(), 1500, signal);
}

// One line, with the digest found and the one expected; nothing under the name, no part file.
void TestVarnCliChecksum::verifyMismatchReported(const CliRun& run, const QString& expected) const {
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QCOMPARE(run.exitCode, kChecksumExit);
    const QStringList errors = errorLines(run);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("checksum mismatch"), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(hexOf(m_body, QCryptographicHash::Sha256)),
             qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(expected.toLower()), qPrintable(errors.first()));
    QVERIFY(run.outLines.isEmpty());
    QCOMPARE(filesInDocs(), QStringList());
    const CliRun history = cli({"history"});
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(history.outLines, QStringList());
}

void TestVarnCliChecksum::fileIsCheckedBeforeItIsNamed_data() {
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<bool>("matches");
    const QString sha256 = hexOf(m_body, QCryptographicHash::Sha256);
    QString wrong = sha256;
    wrong[10] = wrong[10] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("sha-256") << "sha-256=" + sha256 << true;
    QTest::newRow("upper case") << "SHA-256=" + sha256.toUpper() << true;
    QTest::newRow("sha-1") << "sha-1=" + hexOf(m_body, QCryptographicHash::Sha1) << true;
    QTest::newRow("sha-512") << "sha-512=" + hexOf(m_body, QCryptographicHash::Sha512) << true;
    QTest::newRow("one digit off") << "sha-256=" + wrong << false;
    QTest::newRow("another file's, upper case")
        << "sha-256=" + hexOf("other", QCryptographicHash::Sha256).toUpper() << false;
}

void TestVarnCliChecksum::fileIsCheckedBeforeItIsNamed() {
    QFETCH(QString, checksum);
    QFETCH(bool, matches);
    const CliRun run = cli({"get", m_server.url("/f.bin"), "--parts", "4", "--checksum", checksum});
    if (!matches) {
        verifyMismatchReported(run, checksum.section('=', 1));
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.outLines.last(), docs() + "/f.bin");
    QCOMPARE(readFile(docs() + "/f.bin"), m_body);
    QCOMPARE(filesInDocs(), QStringList{"f.bin"});
}

void TestVarnCliChecksum::malformedChecksumIsRefusedBeforeAnyRequest_data() {
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<QString>("says");
    QTest::newRow("no algorithm") << QString(64, 'a') << "ALGORITHM=HEX";
    QTest::newRow("unknown algorithm") << "crc32=12345678"
                                       << "unknown checksum algorithm crc32";
    QTest::newRow("too short") << "sha-256=abcd"
                               << "64 hex digits";
    QTest::newRow("not hex") << "sha-256=" + QString(63, 'a') + "g"
                             << "64 hex digits";
    QTest::newRow("empty") << ""
                           << "ALGORITHM=HEX";
}

void TestVarnCliChecksum::malformedChecksumIsRefusedBeforeAnyRequest() {
    QFETCH(QString, checksum);
    QFETCH(QString, says);
    const CliRun run = cli({"get", m_server.url("/f.bin"), "--checksum", checksum});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errLines.join('\n').contains(says), qPrintable(describe(run)));
    QCOMPARE(m_server.requests().size(), 0);
    QCOMPARE(filesInDocs(), QStringList());
}

void TestVarnCliChecksum::resumedDownloadIsChecked_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("matches");
    QTest::newRow("saved, right sum") << int(SIGINT) << true;
    QTest::newRow("saved, wrong sum") << int(SIGINT) << false;
    QTest::newRow("killed, right sum") << int(SIGKILL) << true;
    QTest::newRow("killed, wrong sum") << int(SIGKILL) << false;
}

// The first run stops half-way (saved by an interrupt, or killed and recovered from its crash
// manifest by the next start); `resume`, given no checksum, checks the one the get was given.
void TestVarnCliChecksum::resumedDownloadIsChecked() {
    QFETCH(int, signal);
    QFETCH(bool, matches);
    TestResource slow;
    slow.body = m_body;
    slow.bytesPerSecond = 400000;
    m_server.setResource("/slow.bin", slow);
    const QString expected = matches ? hexOf(m_body, QCryptographicHash::Sha256)
                                     : hexOf("other", QCryptographicHash::Sha256);
    const CliRun first = interrupted(
        {"get", m_server.url("/slow.bin"), "--parts", "4", "--checksum", "sha-256=" + expected},
        signal);
    if (signal == SIGINT)
        QCOMPARE(first.exitCode, 3);
    QVERIFY(!QFile::exists(docs() + "/slow.bin"));

    TestResource fast;
    fast.body = m_body;
    m_server.setResource("/slow.bin", fast);
    const CliRun resumed = cli({"resume"});
    if (matches) {
        QVERIFY2(resumed.exitCode == 0, qPrintable(describe(resumed)));
        QCOMPARE(readFile(docs() + "/slow.bin"), m_body);
        QCOMPARE(filesInDocs(), QStringList{"slow.bin"});
        return;
    }
    verifyMismatchReported(resumed, expected);
    // The record named bytes that are not the file asked for: it went with them.
    const CliRun again = cli({"resume"});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(errorLines(again).first().contains("no saved download"), qPrintable(describe(again)));
}

QTEST_GUILESS_MAIN(TestVarnCliChecksum)
#include "test_varn_cli_checksum.moc"
