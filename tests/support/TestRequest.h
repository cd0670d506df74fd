#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace varn::test {

// One request as TestHttpServer received it.
struct TestRequest {
    QByteArray method;
    QByteArray path; // the request target as sent (origin form), query string included
    QList<QPair<QByteArray, QByteArray>> headers; // in order, values trimmed

    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray& name) const;
    // `path` without "?query": the key that resources are looked up by.
    QByteArray pathWithoutQuery() const;

    // Parses a request head (request line and header lines, without the blank line). An
    // absolute-form target ("http://host/p") is reduced to its path. nullopt when malformed.
    static std::optional<TestRequest> parse(const QByteArray& head);
};

} // namespace varn::test
