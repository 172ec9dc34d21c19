#pragma once

#include <cstdint>

#include "platform/error.h"

namespace qf::platform {

// A point in local time as a day count since 1899-12-30 00:00, the fraction
// being the time of day. 0 stands for "no date".
using DateTime = double;

inline constexpr double kMillisecondsPerDay = 86400000.0;

struct CalendarFields {
  int year = 1899, month = 12, day = 30;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// True when year, month and day name a day of the calendar (no 31 February).
bool IsRealDay(const CalendarFields& fields);
// The day count of a calendar date and time (no range checks beyond what the
// arithmetic needs; years before 1899 give negative counts).
DateTime EncodeDateTime(const CalendarFields& fields);
// The calendar fields of a day count, to the millisecond.
CalendarFields DecodeDateTime(DateTime value);
// The current local date and time.
DateTime Now();

// The operating system's time-zone information could not be read.
class TimeZoneInfoError : public Error {
 public:
  TimeZoneInfoError();
};

// Local time minus UTC, as a day fraction, from the zone in force now (its
// present standard or daylight state). Throws TimeZoneInfoError when the
// query fails.
DateTime LocalUtcOffset();
// The day of the week, 1 for Sunday to 7 for Saturday.
int DayOfWeek(DateTime value);

// Equal when less than one millisecond apart.
bool SameDateTime(DateTime a, DateTime b);
// True when `a` is later than `b` by at least one millisecond.
bool LaterThan(DateTime a, DateTime b);

}  // namespace qf::platform
