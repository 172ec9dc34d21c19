#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qf::imap {

// The English month abbreviations of the IMAP and asctime date forms.
inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The month (1-12) a three-letter abbreviation names, ignoring case; 0 for none.
int MonthFromName(std::string_view name);

// A message's INTERNALDATE ("17-Jul-1996 02:44:25 -0700", the day may have one
// digit or a leading blank) as seconds since 1970-01-01 UTC; none when the
// text has another form or names no real day.
std::optional<std::int64_t> ParseInternalDate(std::string_view text);
// Seconds since 1970 UTC as an INTERNALDATE in UTC: "17-Jul-1996 09:44:25 +0000".
std::string FormatInternalDate(std::int64_t seconds);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day);

}  // namespace qf::imap
