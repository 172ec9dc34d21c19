/*
 * Reads a typed date, with an optional time, in one pass from left to right. ParseDateTimeText
 * moves a Scanner over the text: NumberGroup collects the numbers, ReadDate assigns them by the
 * locale's order, and ReadTime does the same for hours, minutes and seconds. The scanner never
 * backs up, so a failed step ends the whole parse.
 */
#include "platform/date_time_parser.h"

#include <vector>

#include "platform/text.h"

namespace qf::platform {
namespace {

// A cursor over the text being parsed.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;

  bool AtEnd() const { return at >= text.size(); }
  // The '\0' at the end is neither a digit nor a separator, so callers need no end check before
  // comparing.
  char Peek() const { return AtEnd() ? '\0' : text[at]; }
  bool SkipBlanks() {
    const std::size_t start = at;
    while (!AtEnd() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at > start;
  }
  // A run of at most four digits.
  std::optional<int> Number() {
    int value = 0;
    std::size_t digits = 0;
    while (!AtEnd() && text[at] >= '0' && text[at] <= '9') {
      // A fifth digit fails the number instead of splitting it, and the value stays at 9999 or
      // less.
      if (++digits > 4) return std::nullopt;
      value = value * 10 + (text[at++] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
  }
};

bool IsDateSeparator(char c) { return c == '/' || c == '.' || c == '-'; }

// Two or three numbers joined by `is_separator` characters.
template <typename IsSeparator>
std::optional<std::vector<int>> NumberGroup(Scanner& s, IsSeparator is_separator, bool blanks_after_separator) {
  std::vector<int> numbers;
  while (true) {
    const std::optional<int> n = s.Number();
    if (!n) return std::nullopt;
    numbers.push_back(*n);
    // After a third number the loop stops before any separator, which is left for the check below.
    if (numbers.size() == 3 || !is_separator(s.Peek())) break;
    ++s.at;
    if (blanks_after_separator) s.SkipBlanks();
    if (s.Peek() < '0' || s.Peek() > '9') break;  // a separator after the last number ("15.12.")
  }
  // A lone number, as in "15" or "15.", is neither a date nor a time.
  if (numbers.size() < 2) return std::nullopt;
  if (numbers.size() == 3 && is_separator(s.Peek())) ++s.at;  // a date ending in a separator, as "26. 12. 15."
  return numbers;
}

bool ReadDate(const std::vector<int>& n, DateOrder order, int current_year, CalendarFields& f) {
  const bool two = n.size() == 2;
  switch (order) {
    case DateOrder::DayMonthYear:
      f.day = n[0], f.month = n[1], f.year = two ? current_year : n[2];
      break;
    case DateOrder::MonthDayYear:
      f.month = n[0], f.day = n[1], f.year = two ? current_year : n[2];
      break;
    case DateOrder::YearMonthDay:
      // Without a year the order left is month, day: "12/26" is 26 December of the current year.
      f.year = two ? current_year : n[0], f.month = two ? n[0] : n[1], f.day = two ? n[1] : n[2];
      break;
  }
  // 49 becomes 2049 and 50 becomes 1950. Only the value counts, not the digits typed, so "0015" is
  // 2015 as well.
  if (f.year < 100) f.year += f.year < 50 ? 2000 : 1900;
  return IsRealDay(f);
}

// "AM" or "PM" (either case) as a word of its own: 0 for AM, 12 for PM.
std::optional<int> HalfDay(Scanner& s) {
  const std::string_view rest = s.text.substr(s.at);
  for (const auto& [word, offset] : {std::pair{"AM", 0}, std::pair{"PM", 12}}) {
    // The word must be all that is left of the text, so "PMx" or "PM 5" does not match.
    if (rest.size() == 2 && EqualsNoCase(rest, word)) {
      s.at += 2;
      return offset;
    }
  }
  return std::nullopt;
}

bool ReadTime(Scanner& s, CalendarFields& f) {
  const auto numbers = NumberGroup(s, [](char c) { return c == ':'; }, false);
  if (!numbers) return false;
  f.hour = (*numbers)[0];
  f.minute = (*numbers)[1];
  f.second = numbers->size() == 3 ? (*numbers)[2] : 0;
  s.SkipBlanks();
  if (const std::optional<int> half = HalfDay(s)) {
    // With AM or PM the hour is on a 12-hour clock, so "13:00 PM" and "0:30 AM" are refused.
    if (f.hour < 1 || f.hour > 12) return false;
    // The remainder turns 12 into 0: 12 AM is hour 0, 12 PM is hour 12 and 3 PM is hour 15.
    f.hour = f.hour % 12 + *half;
  }
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

}  // namespace

DateOrder DateOrderOf(std::string_view date_format) {
  const std::size_t d = date_format.find('d');
  const std::size_t m = date_format.find('M');
  const std::size_t y = date_format.find('y');
  // A format that starts with the year settles the order at once, wherever the day and month stand
  // after it.
  if (y != std::string_view::npos && (d == std::string_view::npos || y < d) &&
      (m == std::string_view::npos || y < m)) {
    return DateOrder::YearMonthDay;
  }
  if (m != std::string_view::npos && d != std::string_view::npos && m < d) return DateOrder::MonthDayYear;
  return DateOrder::DayMonthYear;
}

std::optional<DateTime> ParseDateTimeText(std::string_view text, DateOrder order, int current_year) {
  Scanner s{Trim(text)};
  CalendarFields f;
  const auto date = NumberGroup(s, IsDateSeparator, true);
  if (!date || !ReadDate(*date, order, current_year, f)) return std::nullopt;
  // A date alone keeps the zero time fields and so means midnight.
  if (!s.AtEnd()) {
    // A time must be set off by a blank. In month-day-year order "3/4/15 2:05 PM" gives 2015-03-04
    // 14:05.
    if (!s.SkipBlanks() || !ReadTime(s, f)) return std::nullopt;
  }
  if (!s.AtEnd()) return std::nullopt;
  return EncodeDateTime(f);
}

}  // namespace qf::platform
