#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qf::imap {

// A message's INTERNALDATE ("17-Jul-1996 02:44:25 -0700", the day may have one
// digit or a leading blank) as seconds since 1970-01-01 UTC; none when the
// text has another form or names no real day.
std::optional<std::int64_t> ParseInternalDate(std::string_view text);
// Seconds since 1970 UTC as an INTERNALDATE in UTC: "17-Jul-1996 09:44:25 +0000".
std::string FormatInternalDate(std::int64_t seconds);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day);

}  // namespace qf::imap
