/*
 * Converts between INTERNALDATE text and seconds since 1970 with integer arithmetic alone,
 * independent of the machine's time zone. Both calendar functions count years from 1 March, which
 * puts the leap day at the year's end, and work in eras of 400 years, or 146097 days. Parsing
 * relies on the two being exact inverses to reject days that do not exist.
 */
#include "imap/internal_date.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace qf::imap {
namespace {

// Reads `count` decimal digits at `pos` into `value`; false when one is missing.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  const std::optional<int> read = platform::ReadDigits(text, pos, count);
  value = read.value_or(0);
  return read.has_value();
}

// Civil date from days since 1970-01-01.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. Day 0 thus becomes 719468: era 4, year 369 of the
  // era, day 306 of that year, which comes out as 1 January 1970.
  z += 719468;
  // Division truncates toward zero, so negative days are shifted first to round down; this keeps
  // the day of the era within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsRealDay(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  int y, m, d;
  // An impossible day comes back as another date: 30 February 2023 returns as 2 March.
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

}  // namespace

int MonthFromName(std::string_view name) {
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (platform::EqualsNoCase(name, kMonthNames[m])) return static_cast<int>(m) + 1;
  }
  return 0;
}

std::int64_t DaysFromCivil(int year, int month, int day) {
  // January and February belong to the year that began the March before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  // Months count from March as 0, and (153 * m + 2) / 5 gives the days before each: 0, 31, 61 and
  // so on.
  const unsigned doy = (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> ParseInternalDate(std::string_view text) {
  text = platform::Trim(text);
  std::size_t pos = 0;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, zone_hours = 0, zone_minutes = 0;
  // Trimming has removed a leading blank, so " 7-Jul-1996" has its dash at index 1 and is read as
  // one digit.
  const bool two_digit_day = text.size() > 1 && text[pos + 1] != '-';
  if (!Digits(text, pos, two_digit_day ? 2 : 1, day) || !platform::SkipChar(text, pos, '-')) return std::nullopt;
  const int month = text.size() >= pos + 3 ? MonthFromName(text.substr(pos, 3)) : 0;
  if (month == 0) return std::nullopt;
  pos += 3;
  if (!platform::SkipChar(text, pos, '-') || !Digits(text, pos, 4, year) || !platform::SkipChar(text, pos, ' ') ||
      !Digits(text, pos, 2, hour) || !platform::SkipChar(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !platform::SkipChar(text, pos, ':') || !Digits(text, pos, 2, second) || !platform::SkipChar(text, pos, ' ')) {
    return std::nullopt;
  }
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos++] == '-' ? -1 : 1;
  if (!Digits(text, pos, 2, zone_hours) || !Digits(text, pos, 2, zone_minutes) || pos != text.size()) {
    return std::nullopt;
  }
  // Second 60 admits a leap second, which counts as the first second of the next minute.
  if (!IsRealDay(year, month, day) || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const std::int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // The zone is local time's lead over UTC, so it is subtracted: 02:44:25 -0700 becomes 09:44:25.
  return local - sign * (zone_hours * 3600 + zone_minutes * 60);
}

std::string FormatInternalDate(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Before 1970 the remainder is negative: -1 becomes day -1 with 86399 seconds, or 23:59:59 on 31
  // December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int year, month, day;
  CivilFromDays(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d +0000", day, kMonthNames[static_cast<std::size_t>(month - 1)].data(),
                year, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

}  // namespace qf::imap
