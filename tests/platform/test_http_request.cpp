// The HTTP layer against a real loopback server: what reaches listeners, what reaches the sink.
#include "platform/HttpRequest.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varn::platform;
using varn::test::readFile;
using varn::test::TestHttpServer;
using varn::test::TestResource;
using varn::test::writeFile;

// All cases share one server and one temporary folder, so each uses its own path and sink name to
// stay apart. Most go through serve(), which registers the resource and builds the options, and
// runToEnd(), which gathers the signals into an Outcome for the checks.
class TestHttpRequest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileSinkAppendsAndReportsFinalHeaders();
    void memorySinkKeepsAtMostItsLimit();
    void limitEndsTheTransferAsComplete();
    void acceptorRefusalIsReportedBeforeAnyByte();
    void acceptorMayTruncateTheSink();
    void compressedAnswersAreRefused();
    void errorStatusBodyIsNotWritten();
    void closeStopsEverythingAndReturnsTheBytesHeld();
    void droppedConnectionIsANetworkError();
    void stalledConnectionBecomesAnError();
    void refusedConnectionAndForeignProtocols_data();
    void refusedConnectionAndForeignProtocols();
    void redirects_data();
    void redirects();
    void fullDiskIsAWriteFailure();
    void urlsAreEncodedForTransport();

private:
    // At the end of a run either completed or failure is expected to be set; both stay empty when
    // the wait runs out, so a check on either one then fails.
    struct Outcome {
        std::optional<qint64> completed; // the sink's bytes, when it completed
        std::optional<HttpFailure> failure;
        QList<HttpResponse> statuses;
        QList<qint64> progress;
        QByteArray body;
    };

    QString sinkPath(const QString& name) const { return m_dir.filePath(name); }
    // Serves `resource` at `path`; options for a request to it, into the sink file `sinkName`
    // (in memory when empty).
    HttpRequestOptions serve(const QString& path, const TestResource& resource,
                             const QString& sinkName = {});
    // Runs a request until it completes or fails.
    static Outcome runToEnd(const HttpRequestOptions& options);
    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

void TestHttpRequest::initTestCase() {
    // Set before any request starts, because the stalled case has to fail within the 15 seconds
    // that runToEnd() waits.
    qputenv("VARN_LOW_SPEED_TIME", "2");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.isListening());
}

// The caller may still change the returned options, such as the limits, the acceptor or the URL,
// before starting a request with them.
HttpRequestOptions TestHttpRequest::serve(const QString& path, const TestResource& resource,
                                          const QString& sinkName) {
    m_server.setResource(path, resource);
    HttpRequestOptions o;
    o.url = m_server.url(path);
    if (!sinkName.isEmpty())
        o.sinkPath = sinkPath(sinkName);
    return o;
}

// Listeners are connected before start() so that no signal is missed. They write into out by
// reference, which holds because the request is declared after out and so is destroyed first.
TestHttpRequest::Outcome TestHttpRequest::runToEnd(const HttpRequestOptions& options) {
    Outcome out;
    HttpRequest r(options);
    QObject::connect(&r, &HttpRequest::responseStatus,
                     [&](const HttpResponse& resp) { out.statuses.append(resp); });
    QObject::connect(&r, &HttpRequest::progress, [&](qint64 n) { out.progress.append(n); });
    QObject::connect(&r, &HttpRequest::completed, [&](qint64 n) { out.completed = n; });
    QObject::connect(&r, &HttpRequest::failed, [&](const HttpFailure& f) { out.failure = f; });
    r.start();
    // Waiting this way keeps the event loop turning while the request runs. A timeout only warns
    // here; the failing check comes from the caller, which finds neither result set.
    if (!QTest::qWaitFor([&] { return out.completed || out.failure; }, 15000))
        qWarning("the request neither completed nor failed in time");
    // Copied out now because the request, and the body it holds, ends with this function.
    out.body = r.body();
    return out;
}

static TestResource withBody(const QByteArray& body) {
    TestResource r;
    r.body = body;
    return r;
}

// Follows one redirect into a sink that already holds data. The counts reported cover the whole
// sink, not just this transfer: 4 bytes of "head" plus 300000 of body make 300004, both on
// completion and in the last progress signal.
void TestHttpRequest::fileSinkAppendsAndReportsFinalHeaders() {
    const QByteArray body = TestHttpServer::makeBody(300000, 1);
    TestResource target = withBody(body);
    target.extraHeaders = {{"X-Twice", "a"}, {"X-Twice", "b"}};
    m_server.setResource("/target", target);
    TestResource hop;
    hop.redirectTo = "/target";
    QVERIFY(writeFile(sinkPath("append.bin"), "head"));
    const Outcome out = runToEnd(serve("/hop", hop, "append.bin"));
    QCOMPARE(out.completed, 4 + body.size());
    // Two responses arrive, the redirect and the 200, but listeners hear of the final one only.
    QCOMPARE(out.statuses.size(), 1);
    const HttpResponse& resp = out.statuses.first();
    QCOMPARE(resp.code, 200);
    QCOMPARE(resp.finalUrl, m_server.url("/target"));
    QVERIFY(!resp.header("Location"));                  // the redirect's headers never show
    QCOMPARE(*resp.header("x-twice"), QByteArray("b")); // a header sent twice counts by its last
    QVERIFY(!out.progress.isEmpty());
    QCOMPARE(out.progress.last(), 4 + body.size());
    QCOMPARE(readFile(sinkPath("append.bin")), "head" + body);
    // Asking for identity keeps the bytes on the wire equal to the file's bytes, which appending
    // at an offset depends on.
    QCOMPARE(m_server.requests("/target").first().header("Accept-Encoding"),
             QByteArray("identity"));
}

// Of 5000 bytes the first 1025 are kept, and the request still completes instead of failing on the
// surplus.
void TestHttpRequest::memorySinkKeepsAtMostItsLimit() {
    const QByteArray body = TestHttpServer::makeBody(5000, 2);
    HttpRequestOptions o = serve("/mem", withBody(body));
    o.memoryLimit = 1025;
    const Outcome out = runToEnd(o);
    QVERIFY(out.completed);
    QCOMPARE(out.body, body.left(1025));
}

// Reaching the limit counts as success: of 200000 bytes offered, 1000 are written and 1000 is the
// reported total.
void TestHttpRequest::limitEndsTheTransferAsComplete() {
    const QByteArray body = TestHttpServer::makeBody(200000, 3);
    HttpRequestOptions o = serve("/limit", withBody(body), "limit.bin");
    o.limit = 1000;
    QCOMPARE(runToEnd(o).completed, 1000);
    QCOMPARE(readFile(sinkPath("limit.bin")), body.left(1000));
}

void TestHttpRequest::acceptorRefusalIsReportedBeforeAnyByte() {
    TestResource resource = withBody(TestHttpServer::makeBody(5000, 4));
    resource.extraHeaders.append(qMakePair(QByteArray("Retry-After"), QByteArray("12")));
    HttpRequestOptions o = serve("/refuse", resource, "refuse.bin");
    // The false in front refuses the answer, and the text at the end comes back as the failure's
    // message.
    o.acceptor = [](const HttpResponse&) { return SinkDecision{false, false, -1, "no thanks"}; };
    const Outcome out = runToEnd(o);
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::Rejected);
    // The server did answer properly; the refusal is the acceptor's, so the status reported is
    // still 200.
    QCOMPARE(out.failure->status, 200);
    QCOMPARE(out.failure->message, QString("no thanks"));
    // What the answer asked for travels with the refusal, for the retry to honour.
    QCOMPARE(out.failure->retryAfterSeconds, std::optional<qint64>(12));
    // QFileInfo gives size 0 for a missing file too, so this holds whether or not the sink was
    // created.
    QCOMPARE(QFileInfo(sinkPath("refuse.bin")).size(), 0);
}

// The 11 stale bytes must be gone before the first new one is written, or the file would start
// with them. The decision also carries a limit, so 2000 of the 3000 body bytes end up in the sink.
void TestHttpRequest::acceptorMayTruncateTheSink() {
    const QByteArray body = TestHttpServer::makeBody(3000, 5);
    QVERIFY(writeFile(sinkPath("trunc.bin"), "stale bytes"));
    HttpRequestOptions o = serve("/trunc", withBody(body), "trunc.bin");
    o.acceptor = [](const HttpResponse&) { return SinkDecision{true, true, 2000, {}}; };
    QVERIFY(runToEnd(o).completed);
    QCOMPARE(readFile(sinkPath("trunc.bin")), body.left(2000));
}

// The body is plain text; the Content-Encoding header alone is enough for the refusal, and nothing
// reaches the sink.
void TestHttpRequest::compressedAnswersAreRefused() {
    TestResource res = withBody("pretend gzip");
    res.contentEncoding = "gzip";
    const Outcome out = runToEnd(serve("/gz", res, "gz.bin"));
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::Encoding);
    QCOMPARE(QFileInfo(sinkPath("gz.bin")).size(), 0);
}

// An HTTP error status is not a failure at this layer: the request completes and the caller has to
// look at the status code. The error page must stay out of the sink, where it would pass for file
// content.
void TestHttpRequest::errorStatusBodyIsNotWritten() {
    TestResource res;
    res.status = 404;
    const Outcome out = runToEnd(serve("/missing", res, "missing.bin"));
    QVERIFY(out.completed);
    QCOMPARE(out.statuses.first().code, 404);
    QCOMPARE(QFileInfo(sinkPath("missing.bin")).size(), 0);
}

void TestHttpRequest::closeStopsEverythingAndReturnsTheBytesHeld() {
    TestResource res = withBody(TestHttpServer::makeBody(4000000, 6));
    // At this rate the 4000000 bytes take about two seconds, which leaves time to close in the
    // middle of the transfer.
    res.bytesPerSecond = 2000000;
    HttpRequest r(serve("/slow", res, "slow.bin"));
    QSignalSpy progress(&r, &HttpRequest::progress);
    QSignalSpy done(&r, &HttpRequest::completed);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    // Waits for the first progress signal so that some bytes are already in the sink when close()
    // is called.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    // The number returned must equal the file's size at once, with nothing left to be flushed
    // later.
    const qint64 held = r.close();
    QCOMPARE(QFileInfo(sinkPath("slow.bin")).size(), held);
    QVERIFY(held > 0 && held < res.body.size());
    const int seen = progress.count();
    // Keeps the event loop running so that any late data or signal would show; at the served rate
    // 300 ms would bring some 600000 more bytes.
    QTest::qWait(300);
    QCOMPARE(QFileInfo(sinkPath("slow.bin")).size(), held); // the sink stopped growing
    QCOMPARE(progress.count(), seen);
    QVERIFY(done.isEmpty() && failed.isEmpty());
    // Closing again is allowed and gives the same count.
    QCOMPARE(r.close(), held);
    QCOMPARE(readFile(sinkPath("slow.bin")), res.body.left(held));
}

// The server cuts the connection after 30000 of 100000 bytes. Those received before the cut stay
// in the sink and are counted in the failure, so a caller can tell how far it got.
void TestHttpRequest::droppedConnectionIsANetworkError() {
    TestResource res = withBody(TestHttpServer::makeBody(100000, 7));
    res.dropAfter = 30000;
    const Outcome out = runToEnd(serve("/drop", res, "drop.bin"));
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::Network);
    QCOMPARE(out.failure->sinkBytes, 30000);
    QCOMPARE(QFileInfo(sinkPath("drop.bin")).size(), 30000);
}

// The connection stays open but goes quiet after 1000 bytes, so the error has to come from the
// request's own low-speed timeout, not from the socket.
void TestHttpRequest::stalledConnectionBecomesAnError() {
    TestResource res = withBody(TestHttpServer::makeBody(100000, 8));
    res.stallAfter = 1000;
    const Outcome out = runToEnd(serve("/stall", res, "stall.bin"));
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::Network);
}

void TestHttpRequest::refusedConnectionAndForeignProtocols_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    // Relies on nothing listening on port 1 of the loopback address.
    QTest::newRow("refused") << "http://127.0.0.1:1/x" << int(HttpFailure::Network);
    // An unsupported scheme fails as Permanent, unlike the refused connection above, which is a
    // Network failure.
    QTest::newRow("ftp") << "ftp://127.0.0.1/x" << int(HttpFailure::Permanent);
    QTest::newRow("file") << "file:///etc/passwd" << int(HttpFailure::Permanent);
}

void TestHttpRequest::refusedConnectionAndForeignProtocols() {
    QFETCH(QString, url);
    QFETCH(int, kind);
    HttpRequestOptions o;
    o.url = url;
    const Outcome out = runToEnd(o);
    QVERIFY(out.failure);
    QCOMPARE(int(out.failure->kind), kind);
    QVERIFY(out.body.isEmpty());
}

// "/hop-N" redirects N more times before "/end".
void TestHttpRequest::redirects_data() {
    QTest::addColumn<QByteArray>("location"); // of "/start"
    QTest::addColumn<QString>("failure");     // empty: the request completes
    m_server.setResource("/end", withBody("the end"));
    // Builds a chain in which /hop-0 leads to /end and /hop-3 to /hop-2. The resources stay on the
    // shared server for all rows; redirects() replaces only /start.
    for (int n = 0; n < 10; ++n) {
        TestResource hop;
        hop.redirectTo = n == 0 ? "/end" : "/hop-" + QByteArray::number(n - 1);
        m_server.setResource("/hop-" + QString::number(n), hop);
    }
    // Counting /start itself, this makes 1 + 9 = 10 redirects, the most that is allowed; /hop-9 in
    // the next row makes 11.
    QTest::newRow("10 redirects") << QByteArray("/hop-8") << QString();
    QTest::newRow("11 redirects") << QByteArray("/hop-9") << "too many redirects (more than 10)";
    // A loop has no message of its own; it ends by running into the same limit.
    QTest::newRow("loop") << QByteArray("/start") << "too many redirects (more than 10)";
    // Each target has a scheme other than http or https, and the message must quote it as the
    // server sent it.
    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x.bin", "data:,hello"})
        QTest::newRow(target) << QByteArray(target)
                              << QStringLiteral("the server redirects to %1, which is not an http "
                                                "or https URL")
                                     .arg(QLatin1String(target));
}

// A redirect that cannot lead anywhere fails for good, and is never taken for the answer.
void TestHttpRequest::redirects() {
    QFETCH(QByteArray, location);
    QFETCH(QString, failure);
    TestResource start;
    start.redirectTo = location;
    const Outcome out = runToEnd(serve("/start", start));
    // An empty text marks the row that must succeed, where only the final answer is announced
    // despite ten redirects.
    if (failure.isEmpty()) {
        QCOMPARE(out.statuses.size(), 1);
        QCOMPARE(out.statuses.first().code, 200);
        QCOMPARE(out.body, QByteArray("the end"));
        return;
    }
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::Permanent);
    QCOMPARE(out.failure->message, failure);
    // Listeners must not see a redirect's own status when the chain fails, or they could take it
    // for the answer.
    QVERIFY(out.statuses.isEmpty());
}

void TestHttpRequest::fullDiskIsAWriteFailure() {
    HttpRequestOptions o = serve("/full", withBody(TestHttpServer::makeBody(100000, 9)));
    // On Linux, opening this device works but writing to it fails with "no space left", which
    // imitates a full disk without filling one.
    o.sinkPath = "/dev/full";
    const Outcome out = runToEnd(o);
    QVERIFY(out.failure);
    QCOMPARE(out.failure->kind, HttpFailure::WriteFailed);
    // The message has to name the sink, so that the user learns which path could not be written.
    QVERIFY2(out.failure->message.contains("/dev/full"), qPrintable(out.failure->message));
}

void TestHttpRequest::urlsAreEncodedForTransport() {
    // Drops the requests of earlier cases, so the last one recorded below is this one's.
    m_server.clearRequests();
    HttpRequestOptions o = serve("/My%20File%20%C3%A9.bin", withBody("ok"));
    // Replaces the encoded URL from serve() with a raw one. The space must travel as %20 and
    // U+00E9 as its UTF-8 bytes, %C3%A9, to reach the path registered above.
    o.url = m_server.url(QString("/My File ") + QChar(0xE9) + ".bin");
    QVERIFY(runToEnd(o).completed);
    QCOMPARE(m_server.requests().last().path, QByteArray("/My%20File%20%C3%A9.bin"));
}

// Creates a QCoreApplication, whose event loop the server and the requests need, without requiring
// a display.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
