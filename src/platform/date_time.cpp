/*
 * Converts between calendar fields and a day count whose fraction is the time of day. Encoding and
 * decoding go through whole-day arithmetic counted from 1970, shifted by kUnixEpochDays to the
 * 1899 base. Now encodes the local clock this way, and the comparisons allow for the rounding of a
 * double by working in milliseconds.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace qf::platform {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: January has month index 10, and (153 * 10 + 2) / 5 gives 306 for its first
  // day.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 era is 4 and doe is 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing, so a leap day stays in its own year: doe 1460 gives
  // 1459 / 365 = 3, not 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day count of 1970-01-01 since 1899-12-30.
constexpr std::int64_t kUnixEpochDays = 25569;

}  // namespace

bool IsRealDay(const CalendarFields& f) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked here, before it indexes kDays.
  if (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1) return false;
  const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  return f.day <= (f.month == 2 && leap ? 29 : kDays[f.month - 1]);
}

DateTime EncodeDateTime(const CalendarFields& f) {
  const double days = static_cast<double>(DaysFromCivil(f.year, f.month, f.day) + kUnixEpochDays);
  const double ms = ((f.hour * 60.0 + f.minute) * 60.0 + f.second) * 1000.0 + f.millisecond;
  // The fraction counts forward from midnight for negative days too: 1899-12-29 06:00 is -1 + 0.25
  // = -0.75.
  return days + ms / kMillisecondsPerDay;
}

CalendarFields DecodeDateTime(DateTime value) {
  // Rounded before the day is split off, so a time a hair below midnight carries into the next
  // day.
  const double total_ms = std::round(value * kMillisecondsPerDay);
  // Floor takes -0.75 back to day -1 and 06:00; truncation would give day 0 and a negative time.
  auto days = static_cast<std::int64_t>(std::floor(total_ms / kMillisecondsPerDay));
  auto ms = static_cast<std::int64_t>(total_ms - static_cast<double>(days) * kMillisecondsPerDay);
  CalendarFields f;
  CivilFromDays(days - kUnixEpochDays, f.year, f.month, f.day);
  f.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  f.second = static_cast<int>(ms % 60);
  ms /= 60;
  f.minute = static_cast<int>(ms % 60);
  f.hour = static_cast<int>(ms / 60);
  return f;
}

DateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, static_cast<int>(ms)});
}

TimeZoneInfoError::TimeZoneInfoError() : Error("Failed attempting to retrieve time zone information.") {}

// localtime_r need not read the zone setting itself, so tzset comes first. A zone at +05:30 gives
// 330 / 1440, about 0.229.
DateTime LocalUtcOffset() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) {
    throw TimeZoneInfoError();
  }
  // Whole minutes, as the zone databases give them.
  const long minutes = local.tm_gmtoff / 60;
  return static_cast<double>(minutes) / 1440.0;
}

int DayOfWeek(DateTime value) {
  // 1899-12-30 was a Saturday.
  const auto days = static_cast<std::int64_t>(std::floor(value));
  // Day 0 gives 6 + 1 = 7. The added 7 and second remainder keep negative days in range: day -8
  // gives -2, then 5, then 6 for Friday.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

bool SameDateTime(DateTime a, DateTime b) {
  return std::fabs(a - b) * kMillisecondsPerDay < 1.0;
}

// Uses the same limit as SameDateTime, so two dates are either the same or one is later.
bool LaterThan(DateTime a, DateTime b) { return (a - b) * kMillisecondsPerDay >= 1.0; }

}  // namespace qf::platform
