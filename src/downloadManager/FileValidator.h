#pragma once

#include "platform/HttpTypes.h"

#include <optional>

namespace varn {

// What marks one version of a remote file: its entity tag and its modification time, as the
// server sends them. The size alone cannot tell a file that was replaced by one of the same size.
struct FileValidator {
    QByteArray etag;         // without a weak "W/" prefix: only the value says which version
    QByteArray lastModified; // as sent

    static FileValidator of(const platform::HttpResponse& response);
    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    // Why `answer` is another version than this one: the entity tags differ, or, where one
    // side has none, the modification times differ. A mark that only one side has proves
    // nothing (a server may send it on some answers only).
    std::optional<QString> changeIn(const FileValidator& answer) const;

    bool operator==(const FileValidator&) const = default;
};

} // namespace varn
