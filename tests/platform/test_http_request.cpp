// The HTTP layer against a real loopback server: what reaches listeners, what reaches the sink.
#include "platform/HttpRequest.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varn::platform;
using varn::test::TestHttpServer;
using varn::test::TestResource;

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
    void fullDiskIsAWriteFailure();
    void urlsAreEncodedForTransport();

private:
    QString sinkPath(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

void TestHttpRequest::initTestCase() {
    qputenv("VARN_LOW_SPEED_TIME", "2");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.isListening());
}

void TestHttpRequest::fileSinkAppendsAndReportsFinalHeaders() {
    const QByteArray body = TestHttpServer::makeBody(300000, 1);
    TestResource target;
    target.body = body;
    target.extraHeaders = {{"X-Twice", "a"}, {"X-Twice", "b"}};
    m_server.setResource("/target", target);
    TestResource hop;
    hop.redirectTo = "/target";
    m_server.setResource("/hop", hop);

    QFile existing(sinkPath("append.bin"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("head");
    existing.close();

    HttpRequestOptions o;
    o.url = m_server.url("/hop");
    o.sinkPath = sinkPath("append.bin");
    HttpRequest r(o);
    QSignalSpy status(&r, &HttpRequest::responseStatus);
    QSignalSpy done(&r, &HttpRequest::completed);
    QSignalSpy progress(&r, &HttpRequest::progress);
    r.start();
    QVERIFY(done.wait(10000));
    QCOMPARE(status.count(), 1);
    const auto resp = status.first().first().value<HttpResponse>();
    QCOMPARE(resp.code, 200);
    QCOMPARE(resp.finalUrl, m_server.url("/target"));
    QVERIFY(!resp.header("Location")); // the redirect's headers never show
    QCOMPARE(*resp.header("x-twice"), QByteArray("a"));
    QCOMPARE(done.first().first().toLongLong(), 4 + body.size());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toLongLong(), 4 + body.size());
    QFile f(sinkPath("append.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), "head" + body);
    QCOMPARE(m_server.requests("/target").first().header("Accept-Encoding"),
             QByteArray("identity"));
}

void TestHttpRequest::memorySinkKeepsAtMostItsLimit() {
    TestResource res;
    res.body = TestHttpServer::makeBody(5000, 2);
    m_server.setResource("/mem", res);
    HttpRequestOptions o;
    o.url = m_server.url("/mem");
    o.memoryLimit = 1025;
    HttpRequest r(o);
    QSignalSpy done(&r, &HttpRequest::completed);
    r.start();
    QVERIFY(done.wait(10000));
    QCOMPARE(r.body(), res.body.left(1025));
}

void TestHttpRequest::limitEndsTheTransferAsComplete() {
    TestResource res;
    res.body = TestHttpServer::makeBody(200000, 3);
    m_server.setResource("/limit", res);
    HttpRequestOptions o;
    o.url = m_server.url("/limit");
    o.sinkPath = sinkPath("limit.bin");
    o.limit = 1000;
    HttpRequest r(o);
    QSignalSpy done(&r, &HttpRequest::completed);
    r.start();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().toLongLong(), 1000);
    QFile f(sinkPath("limit.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), res.body.left(1000));
}

void TestHttpRequest::acceptorRefusalIsReportedBeforeAnyByte() {
    TestResource res;
    res.body = TestHttpServer::makeBody(5000, 4);
    m_server.setResource("/refuse", res);
    HttpRequestOptions o;
    o.url = m_server.url("/refuse");
    o.sinkPath = sinkPath("refuse.bin");
    o.acceptor = [](const HttpResponse&) { return SinkDecision{false, false, -1, "no thanks"}; };
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(10000));
    const auto f = failed.first().first().value<HttpFailure>();
    QCOMPARE(f.kind, HttpFailure::Rejected);
    QCOMPARE(f.status, 200);
    QCOMPARE(f.message, QString("no thanks"));
    QCOMPARE(QFileInfo(sinkPath("refuse.bin")).size(), 0);
}

void TestHttpRequest::acceptorMayTruncateTheSink() {
    TestResource res;
    res.body = TestHttpServer::makeBody(3000, 5);
    m_server.setResource("/trunc", res);
    QFile stale(sinkPath("trunc.bin"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale bytes");
    stale.close();
    HttpRequestOptions o;
    o.url = m_server.url("/trunc");
    o.sinkPath = sinkPath("trunc.bin");
    o.acceptor = [](const HttpResponse&) { return SinkDecision{true, true, 2000, {}}; };
    HttpRequest r(o);
    QSignalSpy done(&r, &HttpRequest::completed);
    r.start();
    QVERIFY(done.wait(10000));
    QFile f(sinkPath("trunc.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), res.body.left(2000));
}

void TestHttpRequest::compressedAnswersAreRefused() {
    TestResource res;
    res.body = "pretend gzip";
    res.contentEncoding = "gzip";
    m_server.setResource("/gz", res);
    HttpRequestOptions o;
    o.url = m_server.url("/gz");
    o.sinkPath = sinkPath("gz.bin");
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().value<HttpFailure>().kind, HttpFailure::Encoding);
    QCOMPARE(QFileInfo(sinkPath("gz.bin")).size(), 0);
}

void TestHttpRequest::errorStatusBodyIsNotWritten() {
    TestResource res;
    res.status = 404;
    m_server.setResource("/missing", res);
    HttpRequestOptions o;
    o.url = m_server.url("/missing");
    o.sinkPath = sinkPath("missing.bin");
    HttpRequest r(o);
    QSignalSpy status(&r, &HttpRequest::responseStatus);
    QSignalSpy done(&r, &HttpRequest::completed);
    r.start();
    QVERIFY(done.wait(10000));
    QCOMPARE(status.first().first().value<HttpResponse>().code, 404);
    QCOMPARE(QFileInfo(sinkPath("missing.bin")).size(), 0);
}

void TestHttpRequest::closeStopsEverythingAndReturnsTheBytesHeld() {
    TestResource res;
    res.body = TestHttpServer::makeBody(4000000, 6);
    res.bytesPerSecond = 2000000;
    m_server.setResource("/slow", res);
    HttpRequestOptions o;
    o.url = m_server.url("/slow");
    o.sinkPath = sinkPath("slow.bin");
    HttpRequest r(o);
    QSignalSpy progress(&r, &HttpRequest::progress);
    QSignalSpy done(&r, &HttpRequest::completed);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    const qint64 held = r.close();
    QCOMPARE(QFileInfo(sinkPath("slow.bin")).size(), held);
    QVERIFY(held > 0 && held < res.body.size());
    const int seen = progress.count();
    QTest::qWait(300);
    QCOMPARE(QFileInfo(sinkPath("slow.bin")).size(), held); // the sink stopped growing
    QCOMPARE(progress.count(), seen);
    QVERIFY(done.isEmpty() && failed.isEmpty());
    QCOMPARE(r.close(), held);
    QFile f(sinkPath("slow.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), res.body.left(held));
}

void TestHttpRequest::droppedConnectionIsANetworkError() {
    TestResource res;
    res.body = TestHttpServer::makeBody(100000, 7);
    res.dropAfter = 30000;
    m_server.setResource("/drop", res);
    HttpRequestOptions o;
    o.url = m_server.url("/drop");
    o.sinkPath = sinkPath("drop.bin");
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(10000));
    const auto f = failed.first().first().value<HttpFailure>();
    QCOMPARE(f.kind, HttpFailure::Network);
    QCOMPARE(f.sinkBytes, 30000);
    QCOMPARE(QFileInfo(sinkPath("drop.bin")).size(), 30000);
}

void TestHttpRequest::stalledConnectionBecomesAnError() {
    TestResource res;
    res.body = TestHttpServer::makeBody(100000, 8);
    res.stallAfter = 1000;
    m_server.setResource("/stall", res);
    HttpRequestOptions o;
    o.url = m_server.url("/stall");
    o.sinkPath = sinkPath("stall.bin");
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(15000));
    QCOMPARE(failed.first().first().value<HttpFailure>().kind, HttpFailure::Network);
}

void TestHttpRequest::refusedConnectionAndForeignProtocols_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("refused") << "http://127.0.0.1:1/x";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("file") << "file:///etc/passwd";
}

void TestHttpRequest::refusedConnectionAndForeignProtocols() {
    QFETCH(QString, url);
    HttpRequestOptions o;
    o.url = url;
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().value<HttpFailure>().kind, HttpFailure::Network);
    QVERIFY(r.body().isEmpty());
}

void TestHttpRequest::fullDiskIsAWriteFailure() {
    TestResource res;
    res.body = TestHttpServer::makeBody(100000, 9);
    m_server.setResource("/full", res);
    HttpRequestOptions o;
    o.url = m_server.url("/full");
    o.sinkPath = "/dev/full";
    HttpRequest r(o);
    QSignalSpy failed(&r, &HttpRequest::failed);
    r.start();
    QVERIFY(failed.wait(10000));
    const auto f = failed.first().first().value<HttpFailure>();
    QCOMPARE(f.kind, HttpFailure::WriteFailed);
    QVERIFY2(f.message.contains("/dev/full"), qPrintable(f.message));
}

void TestHttpRequest::urlsAreEncodedForTransport() {
    TestResource res;
    res.body = "ok";
    m_server.setResource("/My File é.bin", res);
    m_server.clearRequests();
    HttpRequestOptions o;
    o.url = m_server.url(QString("/My File ") + QChar(0xE9) + ".bin");
    HttpRequest r(o);
    QSignalSpy done(&r, &HttpRequest::completed);
    r.start();
    QVERIFY(done.wait(10000));
    QCOMPARE(m_server.requests().last().path, QByteArray("/My%20File%20%E9.bin"));
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
