#pragma once

#include "platform/SingleInstance.h"

namespace varn::db {

// The project's one single-instance rule (see platform/SingleInstance.h).
template <typename T> using SingleInstance = varn::SingleInstance<T>;

} // namespace varn::db
