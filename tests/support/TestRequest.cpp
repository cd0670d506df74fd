/*
 * Splits a raw request head into method, target and header list, refusing the whole head when one
 * line is malformed. Nothing is percent-decoded, so lookups compare the path as sent.
 */
#include "TestRequest.h"

namespace varn::test {

namespace {

QByteArray originForm(const QByteArray& target) {
    const qsizetype scheme = target.indexOf("://");
    if (target.startsWith('/') || scheme < 0) {
        return target;
    }
    const qsizetype slash = target.indexOf('/', scheme + 3);
    return slash < 0 ? QByteArray("/") : target.mid(slash);
}

} // namespace

QByteArray TestRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QByteArray TestRequest::pathWithoutQuery() const {
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

std::optional<TestRequest> TestRequest::parse(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    // Splitting on single spaces means a doubled space yields an extra part and is refused.
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    TestRequest request;
    request.method = start[0];
    request.path = originForm(start[1]);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            return std::nullopt;
        }
        request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return request;
}

} // namespace varn::test
