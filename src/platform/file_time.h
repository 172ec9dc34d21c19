#pragma once

#include <string>

#include "platform/date_time.h"

namespace qf::platform {

// Sets the file's modification (and access) time to a local date-time. False
// when the time cannot be set; the file itself is never changed.
bool SetFileTime(const std::string& path, DateTime value);

}  // namespace qf::platform
