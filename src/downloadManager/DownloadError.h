#pragma once

#include "downloadManager/FailureKind.h"
#include "platform/VarnError.h"

namespace varn {

// A synchronous failure of the engine that carries its kind, for the caller to decide by.
class DownloadError : public VarnError {
public:
    DownloadError(FailureKind kind, const QString& message) : VarnError(message), m_kind(kind) {}
    FailureKind kind() const noexcept { return m_kind; }

private:
    FailureKind m_kind;
};

} // namespace varn
