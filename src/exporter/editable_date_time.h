#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exporter/format_text.h"
#include "platform/date_time.h"

namespace qf::exporter {

// Date-times as text that a user types and that the settings file keeps: the
// locale's order of day, month and year, in numbers only, with a four-digit
// year ("15/12/2026", "12/15/2026", "2026/12/15"), then a blank and the 24-hour
// time "14:05:09"; the time is left out at midnight. Unlike the locale's own
// formats (month names, two-digit years, zone names), this text always reads
// back as the same date-time.
std::string FormatEditableDate(const LocaleFormats& locale, platform::DateTime value);
std::string FormatEditableTime(platform::DateTime value);
std::string FormatEditableDateTime(const LocaleFormats& locale, platform::DateTime value);

// Reads such a text, or what a user types in the locale's order (two or three
// date numbers, an optional time of two or three numbers with an optional AM
// or PM; a date without a year is in the current year), or an ISO date-time
// ("2026-03-15", "2026-03-15 08:07").
std::optional<platform::DateTime> ParseEditableDateTime(const LocaleFormats& locale, std::string_view text);

}  // namespace qf::exporter
