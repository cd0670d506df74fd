// The fixtures answer exactly as their headers promise. Checked with a raw socket client written
// here, so that a fault in the engine's HTTP stack cannot hide a fault in the fixtures.
#include "support/NginxServer.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using varn::test::NginxServer;
using varn::test::TestHttpServer;
using varn::test::TestResource;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(TestResource)
Q_DECLARE_METATYPE(HeaderList)

namespace {

// What fetch() could read of one answer. The defaults double as the result of a connection that
// was never made: status 0, no headers, not closed by the peer.
struct RawResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    bool peerClosed = false;

    // Matches names without regard to case and keeps the order of arrival, so a header sent twice,
    // such as Set-Cookie, can be compared as a list.
    QByteArrayList values(const QByteArray& name) const {
        QByteArrayList found;
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                found.append(value);
            }
        }
        return found;
    }
    // The first value, or an empty array when the header is missing. A missing header and one with
    // an empty value look the same here; use values() to tell them apart.
    QByteArray header(const QByteArray& name) const { return values(name).value(0); }
};

// Expects the head with its carriage returns already removed. The status is the second word of the
// first line: "HTTP/1.1 206 Partial Content" gives 206, and an empty head gives 0.
void parseHead(const QByteArray& head, RawResponse& response) {
    const QList<QByteArray> lines = head.split('\n');
    response.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Cuts at the first colon, so a value that holds colons itself, such as an absolute
        // Location, stays whole.
        response.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
}

// Sends one request and reads until the server closes, or until nothing arrives for `idleMs`.
RawResponse fetch(quint16 port, const QByteArray& path, const QByteArrayList& headerLines = {},
                  const QByteArray& method = "GET", int idleMs = 5000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawResponse response;
    if (!socket.waitForConnected(5000)) {
        return response;
    }
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const QByteArray& line : headerLines) {
        request += line + "\r\n";
    }
    // Asking for the close lets the read loop below end as soon as the answer is complete, instead
    // of waiting out idleMs after the last byte.
    socket.write(request + "Connection: close\r\n\r\n");
    QByteArray raw;
    // waitForReadyRead() returns false both when the peer closes and when idleMs passes without
    // data, so the loop alone does not tell which one happened.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(idleMs)) {
        raw += socket.readAll();
    }
    // Takes what is still buffered when the loop ends because the socket has left the connected
    // state.
    raw += socket.readAll();
    // This is what separates a finished or dropped answer (true) from a stalled one (false).
    response.peerClosed = socket.state() != QAbstractSocket::ConnectedState;
    // When the blank line never came, end is -1: left(-1) hands the whole text to parseHead() and
    // the body stays empty. Otherwise the body starts after the four bytes of the separator.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    parseHead(raw.left(end).replace("\r", ""), response);
    response.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    return response;
}

// True when a TCP connection is made within a second; no request is sent. A refused connection
// gives false.
bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// Leaves the other fields at their defaults, so a test sets just the behaviour it is about.
TestResource resourceOf(const QByteArray& body) {
    TestResource resource;
    resource.body = body;
    return resource;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The TestHttpServer tests make a server of their own; the
// nginxServes rows share one nginx through nginx().
class TestSupport : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void drops_data();
    void drops();
    void stallsKeepTheConnectionOpen();
    void destructorClosesStalledConnections();
    void throttles();
    void largeBodyStreamsIntact();
    void logsRequests();
    void makeBodyIsDeterministicAndAperiodic();
    void nginxServes_data();
    void nginxServes();
    void nginxReportsWhyItCannotStart_data();
    void nginxReportsWhyItCannotStart();
    void nginxStopsWithItsOwner();

private:
    NginxServer& nginx();

    // Since makeBody() gives content that does not repeat itself, a slice taken from the wrong
    // offset does not compare equal to the expected one.
    const QByteArray m_body = TestHttpServer::makeBody(1000, 7);
    QTemporaryDir m_served;
    // Made on the first call of nginx() and kept until the test object goes. It is declared after
    // m_served, so it is destroyed first and nginx is stopped before its folder is removed.
    std::unique_ptr<NginxServer> m_nginx;
};

// The resources are copies of one plain resource with a single behaviour changed in most of them,
// so a failing row points at that behaviour. The body is 1000 bytes long, which makes 999 the last
// valid offset.
void TestSupport::answers_data() {
    QTest::addColumn<TestResource>("resource");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<HeaderList>("expected"); // every value of each named header, in order
    QTest::addColumn<QByteArrayList>("absent");
    QTest::addColumn<bool>("checkBody");
    QTest::addColumn<QByteArray>("body");

    const TestResource plain = resourceOf(m_body);
    TestResource noRanges = plain;
    noRanges.ranges = false;
    TestResource noLength = plain;
    noLength.sendLength = false;
    TestResource unknownTotal = plain;
    unknownTotal.unknownTotal = true;
    TestResource skewed = plain;
    // The server answers from five bytes further on than asked, and says so: a request for 100-199
    // gets the bytes 105-204 and a Content-Range to match.
    skewed.rangeStartSkew = 5;
    TestResource failing = plain;
    failing.status = 503;
    failing.extraHeaders = {{"Retry-After", "7"}};
    TestResource moved = plain;
    moved.redirectTo = "/elsewhere.bin";
    TestResource named = plain;
    named.contentDisposition = "attachment; filename=\"a b.bin\"";
    named.contentEncoding = "gzip";
    named.extraHeaders = {{"Set-Cookie", "a=1"}, {"X-Other", "x"}, {"Set-Cookie", "b=2"}};

    const QByteArray all = "1000";
    // Both ends of a byte range are inclusive, so 100-199 is 100 bytes.
    QTest::newRow("range a-b") << plain << QByteArray("GET") << QByteArray("/r")
                               << QByteArray("bytes=100-199") << 206
                               << HeaderList{{"Content-Range", "bytes 100-199/1000"},
                                             {"Content-Length", "100"},
                                             {"Accept-Ranges", "bytes"}}
                               << QByteArrayList{} << true << m_body.mid(100, 100);
    QTest::newRow("range a-") << plain << QByteArray("GET") << QByteArray("/r")
                              << QByteArray("bytes=900-") << 206
                              << HeaderList{{"Content-Range", "bytes 900-999/1000"}}
                              << QByteArrayList{} << true << m_body.mid(900);
    // An end past the body is cut to the last byte: 990-5000 becomes 990-999, ten bytes.
    QTest::newRow("range end clamped")
        << plain << QByteArray("GET") << QByteArray("/r") << QByteArray("bytes=990-5000") << 206
        << HeaderList{{"Content-Range", "bytes 990-999/1000"}, {"Content-Length", "10"}}
        << QByteArrayList{} << true << m_body.mid(990);
    // A range without a start counts from the end: the last 10 of 1000 bytes are 990-999.
    QTest::newRow("suffix range") << plain << QByteArray("GET") << QByteArray("/r")
                                  << QByteArray("bytes=-10") << 206
                                  << HeaderList{{"Content-Range", "bytes 990-999/1000"}}
                                  << QByteArrayList{} << true << m_body.mid(990);
    QTest::newRow("no range") << plain << QByteArray("GET") << QByteArray("/r") << QByteArray()
                              << 200 << HeaderList{{"Content-Length", all}}
                              << QByteArrayList{"Content-Range"} << true << m_body;
    // With ranges off the Range header is ignored: the answer is the whole body with 200, and
    // Accept-Ranges is not offered.
    QTest::newRow("ranges off") << noRanges << QByteArray("GET") << QByteArray("/r")
                                << QByteArray("bytes=100-199") << 200
                                << HeaderList{{"Content-Length", all}}
                                << QByteArrayList{"Content-Range", "Accept-Ranges"} << true
                                << m_body;
    QTest::newRow("start beyond end")
        << plain << QByteArray("GET") << QByteArray("/r") << QByteArray("bytes=1000-") << 416
        << HeaderList{{"Content-Range", "bytes */1000"}} << QByteArrayList{} << false
        << QByteArray();
    // Without a Content-Length the client learns the end of the body from the close of the
    // connection.
    QTest::newRow("no length, whole")
        << noLength << QByteArray("GET") << QByteArray("/r") << QByteArray() << 200 << HeaderList{}
        << QByteArrayList{"Content-Length", "Content-Range"} << true << m_body;
    // Leaving out the length hides the total as well, so the range is reported with "*" in place
    // of 1000.
    QTest::newRow("no length, range")
        << noLength << QByteArray("GET") << QByteArray("/r") << QByteArray("bytes=100-199") << 206
        << HeaderList{{"Content-Range", "bytes 100-199/*"}} << QByteArrayList{"Content-Length"}
        << true << m_body.mid(100, 100);
    // Differs from the row above in that the part's own Content-Length is still sent; just the
    // total is unknown.
    QTest::newRow("unknown total")
        << unknownTotal << QByteArray("GET") << QByteArray("/r") << QByteArray("bytes=0-9") << 206
        << HeaderList{{"Content-Range", "bytes 0-9/*"}, {"Content-Length", "10"}}
        << QByteArrayList{} << true << m_body.left(10);
    QTest::newRow("skewed start") << skewed << QByteArray("GET") << QByteArray("/r")
                                  << QByteArray("bytes=100-199") << 206
                                  << HeaderList{{"Content-Range", "bytes 105-204/1000"}}
                                  << QByteArrayList{} << true << m_body.mid(105, 100);
    // HEAD gets the headers of the matching GET, with the length of 1000, but the body has to be
    // empty.
    QTest::newRow("head") << plain << QByteArray("HEAD") << QByteArray("/r") << QByteArray() << 200
                          << HeaderList{{"Content-Length", all}} << QByteArrayList{} << true
                          << QByteArray();
    // The resource is stored under "/r"; the part from the question mark on must not take part in
    // the lookup.
    QTest::newRow("query ignored for lookup")
        << plain << QByteArray("GET") << QByteArray("/r?token=1&x=2") << QByteArray() << 200
        << HeaderList{} << QByteArrayList{} << true << m_body;
    QTest::newRow("unknown path") << plain << QByteArray("GET") << QByteArray("/nothing")
                                  << QByteArray() << 404 << HeaderList{} << QByteArrayList{}
                                  << false << QByteArray();
    QTest::newRow("status") << failing << QByteArray("GET") << QByteArray("/r") << QByteArray()
                            << 503 << HeaderList{{"Retry-After", "7"}}
                            << QByteArrayList{"Content-Range"} << false << QByteArray();
    QTest::newRow("redirect") << moved << QByteArray("GET") << QByteArray("/r") << QByteArray()
                              << 302 << HeaderList{{"Location", "/elsewhere.bin"}}
                              << QByteArrayList{} << false << QByteArray();
    // Set-Cookie is set twice with another header in between. Both values have to arrive, in the
    // order they were given.
    QTest::newRow("name, encoding, duplicates")
        << named << QByteArray("GET") << QByteArray("/r") << QByteArray() << 200
        << HeaderList{{"Content-Disposition", named.contentDisposition},
                      {"Content-Encoding", "gzip"},
                      {"Set-Cookie", "a=1"},
                      {"Set-Cookie", "b=2"}}
        << QByteArrayList{} << true << m_body;
    QTest::newRow("POST refused") << plain << QByteArray("POST") << QByteArray("/r") << QByteArray()
                                  << 405 << HeaderList{} << QByteArrayList{} << false
                                  << QByteArray();
}

// Serves the row's resource as "/r", sends one raw request and compares status, headers and, where
// the row asks for it, the body.
void TestSupport::answers() {
    QFETCH(TestResource, resource);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(HeaderList, expected);
    QFETCH(QByteArrayList, absent);
    QFETCH(bool, checkBody);
    QFETCH(QByteArray, body);

    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setResource("/r", resource);
    // A row with an empty range sends no Range header at all, rather than a Range header without a
    // value.
    const QByteArrayList headers =
        range.isEmpty() ? QByteArrayList{} : QByteArrayList{"Range: " + range};
    const RawResponse response = fetch(server.port(), path, headers, method);

    QCOMPARE(response.status, status);
    // The server has to end the connection itself, on error answers as well as on good ones; an
    // answer that just went quiet would leave peerClosed false.
    QVERIFY(response.peerClosed);
    QCOMPARE(response.header("Connection"), QByteArray("close"));
    for (const auto& [name, value] : expected) {
        // Gathers all values the row lists under this name, so a repeated header is compared as
        // one list. For Set-Cookie both passes of the outer loop compare the same list, a=1 then
        // b=2.
        QByteArrayList wanted;
        for (const auto& [otherName, otherValue] : expected) {
            if (otherName == name) {
                wanted.append(otherValue);
            }
        }
        QCOMPARE(response.values(name), wanted);
    }
    for (const QByteArray& name : absent) {
        QVERIFY2(response.values(name).isEmpty(), name.constData());
    }
    if (checkBody) {
        QCOMPARE(response.body, body);
    }
}

void TestSupport::drops_data() {
    QTest::addColumn<int>("dropCount");
    QTest::addColumn<QByteArrayList>("ranges"); // one request each; empty: no Range header
    QTest::addColumn<QList<int>>("bodySizes");

    QTest::newRow("every response") << -1 << QByteArrayList{"", ""} << QList<int>{300, 300};
    QTest::newRow("first only") << 1 << QByteArrayList{"", "", ""} << QList<int>{300, 1000, 1000};
    // bytes=0-99 is 100 bytes long and never reaches the cut at 300, so it must not use up the
    // single drop. bytes=500- would be 500 bytes and is cut to 300; the third request gets all
    // 1000.
    QTest::newRow("short answers not counted")
        << 1 << QByteArrayList{"bytes=0-99", "bytes=500-", ""} << QList<int>{100, 300, 1000};
}

// Sends the row's requests one after another to the same server, since the drop count is kept
// there between answers.
void TestSupport::drops() {
    QFETCH(int, dropCount);
    QFETCH(QByteArrayList, ranges);
    QFETCH(QList<int>, bodySizes);

    TestHttpServer server;
    TestResource resource = resourceOf(m_body);
    resource.dropAfter = 300;
    resource.dropCount = dropCount;
    server.setResource("/r", resource);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const QByteArrayList headers =
            ranges[i].isEmpty() ? QByteArrayList{} : QByteArrayList{"Range: " + ranges[i]};
        const RawResponse response = fetch(server.port(), "/r", headers);
        QVERIFY(response.peerClosed);
        QCOMPARE(response.body.size(), bodySizes[i]);
        // Finds where the expected bytes start: mid(6) removes "bytes=", so "bytes=500-" leaves
        // "500-" and gives 500. A row without a range starts at 0.
        const qint64 first = ranges[i].isEmpty() ? 0 : ranges[i].mid(6).split('-')[0].toLongLong();
        QCOMPARE(response.body, m_body.mid(first, bodySizes[i]));
    }
}

// A stall differs from a drop in that the server stops sending but leaves the connection open, so
// the client can notice it just by waiting.
void TestSupport::stallsKeepTheConnectionOpen() {
    TestHttpServer server;
    TestResource resource = resourceOf(m_body);
    resource.stallAfter = 200;
    resource.stallCount = 1;
    server.setResource("/r", resource);

    // The short idle time of 500 ms ends the read, since no close will come. It also has to be
    // long enough for the first 200 bytes to arrive.
    const RawResponse stalled = fetch(server.port(), "/r", {}, "GET", 500);
    QVERIFY(!stalled.peerClosed);
    // The header promises the full 1000 bytes although 200 are sent, so a client can tell that the
    // body is incomplete.
    QCOMPARE(stalled.header("Content-Length"), QByteArray("1000"));
    QCOMPARE(stalled.body, m_body.left(200));

    // The first request used up the one stall, so the same resource now arrives complete.
    const RawResponse next = fetch(server.port(), "/r");
    QVERIFY(next.peerClosed);
    QCOMPARE(next.body, m_body);
}

// A stalled answer would stay open for as long as the server lives, so destroying the server has
// to close it promptly instead of waiting for the client.
void TestSupport::destructorClosesStalledConnections() {
    auto server = std::make_unique<TestHttpServer>();
    TestResource resource = resourceOf(m_body);
    resource.stallAfter = 10;
    server->setResource("/r", resource);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /r HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.waitForReadyRead(5000)); // the stalled answer has begun

    QElapsedTimer clock;
    clock.start();
    server.reset();
    QVERIFY(clock.elapsed() < 2000);
    // The client socket notices the close when its events are processed, which the retrying macro
    // does while it waits.
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

void TestSupport::throttles() {
    TestHttpServer server;
    TestResource resource = resourceOf(TestHttpServer::makeBody(100000, 3));
    // 100000 bytes at 200000 bytes per second take about 500 ms. The check below asks for 400 ms,
    // which leaves room for uneven timing, and sets no upper limit, so a slow machine does not
    // fail it.
    resource.bytesPerSecond = 200000;
    server.setResource("/r", resource);

    QElapsedTimer clock;
    clock.start();
    const RawResponse response = fetch(server.port(), "/r");
    QCOMPARE(response.body, resource.body);
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
}

void TestSupport::largeBodyStreamsIntact() {
    TestHttpServer server;
    // Three bytes over 32 MiB, so the size is not a multiple of any common buffer size and the
    // last write is a partial one.
    const QByteArray big = TestHttpServer::makeBody(32 * 1024 * 1024 + 3, 11);
    server.setResource("/big", resourceOf(big));

    const RawResponse whole = fetch(server.port(), "/big");
    // Comparing the sizes first gives a readable message for a truncated body; the full comparison
    // after it just says yes or no.
    QCOMPARE(whole.body.size(), big.size());
    QVERIFY(whole.body == big);
    const RawResponse tail = fetch(server.port(), "/big", {"Range: bytes=20000000-"});
    QCOMPARE(tail.status, 206);
    QVERIFY(tail.body == big.mid(20000000));
}

// The log keeps requests in order of arrival, with the path as it was sent, including the query. A
// request for an unknown path is logged too: "/other" is not a resource here.
void TestSupport::logsRequests() {
    TestHttpServer server;
    server.setResource("/r", resourceOf(m_body));
    fetch(server.port(), "/r?k=v", {"Range: bytes=1-2", "X-Probe: one"});
    fetch(server.port(), "/other", {}, "HEAD");

    const auto all = server.requests();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[1].method, QByteArray("HEAD"));
    // The filter compares the path without its query, so "/r" finds the request for "/r?k=v".
    const auto forR = server.requests("/r");
    QCOMPARE(forR.size(), 1);
    QCOMPARE(forR[0].method, QByteArray("GET"));
    QCOMPARE(forR[0].path, QByteArray("/r?k=v"));
    // Header names are looked up without regard to case, both for "range" and for "X-PROBE".
    QCOMPARE(forR[0].header("range"), QByteArray("bytes=1-2"));
    QCOMPARE(forR[0].header("X-PROBE"), QByteArray("one"));
    QVERIFY(forR[0].header("Missing").isEmpty());
    server.clearRequests();
    QVERIFY(server.requests().isEmpty());
}

void TestSupport::makeBodyIsDeterministicAndAperiodic() {
    const QByteArray body = TestHttpServer::makeBody(1 << 20, 1);
    QCOMPARE(TestHttpServer::makeBody(1 << 20, 1), body);
    QVERIFY(TestHttpServer::makeBody(1 << 20, 2) != body);
    // A shorter body with the same seed is the start of the longer one, also for a length that is
    // not a round number.
    QCOMPARE(TestHttpServer::makeBody(1001, 1), body.left(1001));
    // The search starts at offset 1, so it would find any repeat of the first 16 bytes. None may
    // exist: a shifted or repeated block could otherwise pass for the right one. The next line
    // asks the same of 16 bytes from the middle.
    QCOMPARE(body.indexOf(body.left(16), 1), qsizetype(-1));
    QCOMPARE(body.indexOf(body.mid(777777, 16), 777778), qsizetype(-1));
}

// Starts nginx on the first call and returns the same server afterwards. The result of start() is
// left to the caller, which has to check isRunning(); after a failed start the object is kept and
// no further attempt is made.
NginxServer& TestSupport::nginx() {
    if (!m_nginx) {
        QFile file(m_served.filePath("big.bin"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(TestHttpServer::makeBody(1 << 20, 5));
        }
        // Closing writes out the buffered bytes, so the file is complete before nginx can serve
        // it.
        file.close();
        m_nginx = std::make_unique<NginxServer>(m_served.path(),
                                                "location = /moved { return 302 /big.bin; }");
        m_nginx->start();
    }
    return *m_nginx;
}

void TestSupport::nginxServes_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length"); // -1: no body check

    const qint64 size = 1 << 20;
    QTest::newRow("whole") << QByteArray("/big.bin") << QByteArrayList{} << 200 << QByteArray()
                           << qint64(0) << size;
    QTest::newRow("range") << QByteArray("/big.bin") << QByteArrayList{"Range: bytes=100-199"}
                           << 206 << QByteArray("bytes 100-199/1048576") << qint64(100)
                           << qint64(100);
    // The file has 1048576 bytes, so a range open from 1048000 ends at 1048575 and holds 576
    // bytes.
    QTest::newRow("open range") << QByteArray("/big.bin") << QByteArrayList{"Range: bytes=1048000-"}
                                << 206 << QByteArray("bytes 1048000-1048575/1048576")
                                << qint64(1048000) << qint64(576);
    // Reaches the location block that nginx() passes in, which shows that extra directives get
    // into the configuration.
    QTest::newRow("extra directive") << QByteArray("/moved") << QByteArrayList{} << 302
                                     << QByteArray() << qint64(0) << qint64(-1);
    QTest::newRow("missing") << QByteArray("/none.bin") << QByteArrayList{} << 404 << QByteArray()
                             << qint64(0) << qint64(-1);
}

void TestSupport::nginxServes() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArrayList, headers);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, length);

    NginxServer& server = nginx();
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    const RawResponse response = fetch(server.port(), path, headers);
    QCOMPARE(response.status, status);
    // Rows without a range expect an empty value here, which a missing header gives as well.
    QCOMPARE(response.header("Content-Range"), contentRange);
    if (status == 302) {
        // Just the end is compared, because nginx can turn the path into an absolute URL with host
        // and port.
        QVERIFY(response.header("Location").endsWith("/big.bin"));
    }
    if (length >= 0) {
        // Rebuilds the file's content with the size and seed used in nginx(); the two calls have
        // to stay alike.
        QCOMPARE(response.body, TestHttpServer::makeBody(1 << 20, 5).mid(first, length));
    }
}

// Each row names a part of the message that tells its cause, so a start that fails for some other
// reason does not pass.
void TestSupport::nginxReportsWhyItCannotStart_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("directives");
    QTest::addColumn<QString>("reason");

    QTest::newRow("bad directive") << QString() << "no_such_directive on;"
                                   << "unknown directive";
    QTest::newRow("missing folder") << "/nonexistent/varn" << QString() << "does not exist";
    // In an nginx configuration a dollar sign begins a variable, so a folder name with one is
    // refused.
    QTest::newRow("unsafe folder name") << "/tmp/a$b" << QString() << "cannot be written";
}

void TestSupport::nginxReportsWhyItCannotStart() {
    QFETCH(QString, root);
    QFETCH(QString, directives);
    QFETCH(QString, reason);

    QTemporaryDir served;
    // An empty root stands for the existing temporary folder, so in that row the directive is what
    // has to make the start fail.
    NginxServer server(root.isEmpty() ? served.path() : root, directives);
    QVERIFY(!server.start());
    QVERIFY2(server.error().contains(reason), qPrintable(server.error()));
    QVERIFY(!server.isRunning());
}

void TestSupport::nginxStopsWithItsOwner() {
    QTemporaryDir served;
    quint16 port = 0;
    {
        // Lives in the inner block, so its destructor has run by the last check. The port is
        // copied out for that check.
        NginxServer server(served.path());
        QVERIFY2(server.start(), qPrintable(server.error()));
        port = server.port();
        QVERIFY(acceptsConnections(port));
    }
    QVERIFY(!acceptsConnections(port));
}

QTEST_GUILESS_MAIN(TestSupport)
#include "test_support.moc"
