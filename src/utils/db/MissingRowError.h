#pragma once

#include "platform/VarnError.h"

namespace varn::db {

// An update aimed at a row the file no longer holds: another process (varn-cli, another VARN)
// removed it since this one read it. Nothing was written, and the row is not created again; the
// caller can catch this type to take another course (a new row, a message) instead of treating
// it as a failing database.
class MissingRowError : public VarnError {
public:
    using VarnError::VarnError;
};

} // namespace varn::db
