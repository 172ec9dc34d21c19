#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace qf::platform {

// A local date-time as "2026-03-15T08:07:06": the same text under every
// locale, read back as the same moment.
std::string FormatIsoDateTime(DateTime value);

// Reads "YYYY-MM-DD", optionally followed by "T" or a blank and "HH:MM" or
// "HH:MM:SS". Gives nothing for any other text and for a day or time that does
// not exist (2024-02-31, 24:00).
std::optional<DateTime> ParseIsoDateTime(std::string_view text);

}  // namespace qf::platform
