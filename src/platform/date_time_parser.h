#pragma once

#include <optional>
#include <string_view>

#include "platform/date_time.h"

namespace qf::platform {

// The order of day, month and year in a locale's dates.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// The order of the first 'd', 'M' and 'y' of a date format ("dd/MM/yyyy",
// "M/d/yy", "yyyy/MM/dd"); day-month-year when the format does not tell.
DateOrder DateOrderOf(std::string_view date_format);

// Reads a date typed in the locale's order: two or three numbers separated by
// "/", "." or "-" (blanks may follow a separator), optionally followed by a
// blank and a time of two or three numbers separated by ":", optionally
// followed by AM or PM. Two numbers are day and month (month and day in year-
// first order) of `current_year`; a two-digit year means 1950-2049. Gives
// nothing when the text is not such a date or names no real day or time.
std::optional<DateTime> ParseDateTimeText(std::string_view text, DateOrder order, int current_year);

}  // namespace qf::platform
