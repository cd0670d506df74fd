/*
 * Turns a request and the resource configured for its path into a head and a body slice. build()
 * tests the reasons not to serve the body in a fixed order, each ending in textAnswer(); what
 * remains goes to resourceAnswer(), which resolves the Range header to a Span and derives status,
 * headers, offset and length from it. statusHead() leaves the head open, and the function that
 * appends the last header also adds the blank line.
 */
#include "TestHttpResponse.h"

namespace varn::test {

namespace {

// Both ends are inclusive, as in HTTP, so last = -1 with first = 0 is an empty span.
struct Span {
    enum Kind { Whole, Partial, Unsatisfiable } kind = Whole;
    qint64 first = 0;
    qint64 last = -1;
};

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// toLongLong() accepts a sign, which a range bound may not have, so "+5" and "-5" are both
// refused. Empty text and values too large for 64 bits clear ok and give nullopt.
std::optional<qint64> number(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 0 && !text.startsWith('+') ? std::optional(value) : std::nullopt;
}

// A malformed or multi-part Range is ignored (a whole answer), as a server may do.
Span parseRange(const QByteArray& header, qint64 size) {
    const QByteArray value = header.trimmed();
    if (!value.toLower().startsWith("bytes=") || value.contains(',') || !value.contains('-')) {
        return {};
    }
    const QByteArray bounds = value.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    const QByteArray a = bounds.left(dash).trimmed();
    const QByteArray b = bounds.mid(dash + 1).trimmed();
    if (a.isEmpty()) {
        const auto suffix = number(b);
        if (!suffix) {
            return {};
        }
        if (*suffix == 0 || size == 0) {
            return {Span::Unsatisfiable};
        }
        // The last n bytes: for size 1000, "bytes=-200" gives 800-999, and "bytes=-5000" is
        // clamped to 0-999.
        return {Span::Partial, qMax<qint64>(0, size - *suffix), size - 1};
    }
    const auto first = number(a);
    const auto last = b.isEmpty() ? std::optional(size - 1) : number(b);
    // Reversed bounds make the header malformed only when the end was given. For size 1000,
    // "1500-" gets last = 999, below first, but must reach the test below and become 416 instead
    // of being ignored.
    if (!first || !last || (!b.isEmpty() && *last < *first)) {
        return {};
    }
    if (*first >= size) {
        return {Span::Unsatisfiable};
    }
    // An end past the body is cut back: "900-5000" of 1000 bytes gives 900-999.
    return {Span::Partial, *first, qMin(*last, size - 1)};
}

// Needs size > 0, which parseRange() ensures for a Partial span. Bounding last from below by the
// new first keeps the span from inverting: for size 1000, 900-999 skewed by 50 becomes 950-999,
// and by -950 becomes 0-49.
Span skewed(Span span, qint64 skew, qint64 size) {
    span.first = qBound<qint64>(0, span.first + skew, size - 1);
    span.last = qBound<qint64>(span.first, span.last + skew, size - 1);
    return span;
}

QByteArray headLine(const QByteArray& name, const QByteArray& value) {
    return name + ": " + value + "\r\n";
}

QByteArray statusHead(int status, const TestResource* resource) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Server: varn-test\r\nConnection: close\r\n";
    if (resource) {
        for (const auto& [name, value] : resource->extraHeaders) {
            head += headLine(name, value);
        }
    }
    return head;
}

// `extra` holds complete header lines, each with its CRLF. Content-Length names the text's size
// even for HEAD, where no body bytes follow. resourceBody stays false, so the connection claims no
// fault for such an answer.
TestHttpResponse textAnswer(const TestRequest& request, int status, const QByteArray& extra,
                            const TestResource* resource) {
    const QByteArray text = QByteArray::number(status) + ' ' + reason(status) + '\n';
    TestHttpResponse response;
    response.head = statusHead(status, resource) + extra;
    response.head += "Content-Type: text/plain\r\n";
    response.head += headLine("Content-Length", QByteArray::number(text.size())) + "\r\n";
    response.body = text;
    response.length = request.method == "HEAD" ? 0 : text.size();
    return response;
}

QByteArray contentRange(const Span& span, qint64 size, bool totalKnown, const QByteArray& claimed) {
    const QByteArray total = !claimed.isEmpty() ? claimed
                             : totalKnown       ? QByteArray::number(size)
                                                : QByteArray("*");
    return "bytes " + QByteArray::number(span.first) + '-' + QByteArray::number(span.last) + '/' +
           total;
}

QByteArray resourceHeaders(const TestResource& resource, const Span& span, qint64 length) {
    const qint64 size = resource.body.size();
    QByteArray head = "Content-Type: application/octet-stream\r\n";
    if (resource.ranges) {
        head += "Accept-Ranges: bytes\r\n";
    }
    if (span.kind == Span::Partial) {
        const bool totalKnown = resource.sendLength && !resource.unknownTotal;
        head +=
            headLine("Content-Range", contentRange(span, size, totalKnown, resource.claimedTotal));
    }
    if (resource.sendLength) {
        head += headLine("Content-Length", QByteArray::number(length));
    }
    if (!resource.contentDisposition.isEmpty()) {
        head += headLine("Content-Disposition", resource.contentDisposition);
    }
    if (!resource.contentEncoding.isEmpty()) {
        head += headLine("Content-Encoding", resource.contentEncoding);
    }
    return head + "\r\n";
}

TestHttpResponse resourceAnswer(const TestRequest& request, const TestResource& resource) {
    const qint64 size = resource.body.size();
    Span span = resource.ranges ? parseRange(request.header("Range"), size) : Span{};
    if (span.kind == Span::Unsatisfiable) {
        const QByteArray range = headLine("Content-Range", "bytes */" + QByteArray::number(size));
        return textAnswer(request, 416, range, &resource);
    }
    // Skew applies to partial answers only; a whole answer announces no range that could be
    // shifted.
    if (span.kind == Span::Whole) {
        span.last = size - 1;
    } else if (resource.rangeStartSkew != 0) {
        span = skewed(span, resource.rangeStartSkew, size);
    }
    // Inclusive ends need the + 1: 200-299 is 100 bytes, and the whole of an empty body, 0 to -1,
    // is 0.
    const qint64 length = span.last - span.first + 1;
    TestHttpResponse response;
    response.head = statusHead(span.kind == Span::Partial ? 206 : 200, &resource);
    response.head += resourceHeaders(resource, span, length);
    response.body = resource.body;
    response.offset = span.first;
    response.length = request.method == "HEAD" ? 0 : length;
    response.bytesPerSecond = resource.bytesPerSecond;
    // Compared after any skew, so slowRangeStart must name the start actually served. Its default
    // of -1 matches no span, because first is never negative.
    if (span.kind == Span::Partial && span.first == resource.slowRangeStart) {
        response.bytesPerSecond = resource.slowBytesPerSecond;
    }
    response.resourceBody = true;
    return response;
}

} // namespace

TestHttpResponse TestHttpResponse::build(const TestRequest& request,
                                         const std::optional<TestResource>& resource) {
    if (request.method != "GET" && request.method != "HEAD") {
        return textAnswer(request, 405, "Allow: GET, HEAD\r\n", nullptr);
    }
    if (!resource) {
        return textAnswer(request, 404, {}, nullptr);
    }
    // A fixed status comes first and hides authorization and redirect. The credentials test then
    // precedes the redirect, so a resource with both reveals its Location only to an authorized
    // request.
    if (resource->status != 0) {
        return textAnswer(request, resource->status, {}, &*resource);
    }
    if (!resource->authorization.isEmpty() &&
        request.header("Authorization") != resource->authorization) {
        return textAnswer(request, 401, headLine("WWW-Authenticate", "Basic realm=\"test\""),
                          &*resource);
    }
    if (!resource->redirectTo.isEmpty()) {
        return textAnswer(request, 302, headLine("Location", resource->redirectTo), &*resource);
    }
    return resourceAnswer(request, *resource);
}

} // namespace varn::test
