/*
 * Turns the text of a mail date into a DateTime, counted in days, and writes one back. The readers
 * take their tokens off the front of one shared string, so weekday, date, time and zone must be
 * read in that order. Impossible values throw Unreadable, which ParseDateTimeText and NumericZone
 * catch and turn into 0. ParseInternetDate then subtracts the written offset to reach UTC and adds
 * the machine's offset to reach local time.
 */
#include "message/internet_date.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/convert.h"
#include "platform/text.h"

namespace qf::message {
namespace {

constexpr std::string_view kParseWeekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::string_view kParseMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An error while reading: the date text gives 0.
struct Unreadable {};

// Turns a conversion error into an empty optional, so that each caller can choose: IntegerOr puts
// in a default, StrictInteger gives up with Unreadable.
std::optional<int> ReadInteger(std::string_view text) {
  try {
    return platform::StrToInt(platform::Trim(text));
  } catch (const platform::ConvertError&) {
    return std::nullopt;
  }
}

int IntegerOr(std::string_view text, int fallback) { return ReadInteger(text).value_or(fallback); }

int StrictInteger(std::string_view text) {
  const std::optional<int> value = ReadInteger(text);
  if (!value) throw Unreadable();
  return *value;
}

void TrimLeftInPlace(std::string& s) { s.erase(0, s.size() - platform::TrimLeft(s).size()); }

// Removes and returns the text before the first `separator` (and the separator);
// all of `s` when there is none.
std::string Fetch(std::string& s, char separator) {
  const std::size_t at = s.find(separator);
  std::string token = s.substr(0, at);
  // Without a separator `at` is npos, and npos + 1 wraps to 0, which would erase nothing; hence
  // the separate case.
  s.erase(0, at == std::string::npos ? s.size() : at + 1);
  return token;
}

DateTime EncodeDate(int year, int month, int day) {
  // MonthFromName gives 0 for an unknown name, and that 0 arrives here as the month to be checked.
  if (year > 9999 || !platform::IsRealDay({year, month, day})) throw Unreadable();
  return platform::EncodeDateTime({year, month, day});
}

DateTime EncodeTime(int hour, int minute, int second) {
  // Also the range check for numeric zones. A leap second, 23:59:60, is refused. As an example of
  // the result, 18:00:00 gives 64800 / 86400 = 0.75.
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60) throw Unreadable();
  return ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
}

void RemoveWeekday(std::string& s) {
  if (WeekdayFromName(std::string_view(s).substr(0, 3)) == 0) return;
  // "Tue,15 Nov 1994" has no blank after the comma, and Fetch would take the day along with the
  // weekday. Longer names such as "Tuesday, 15" need no help, as the first three letters identify
  // them and Fetch runs to the blank.
  if (s.size() > 4 && s[3] == ',' && s[4] != ' ') s.insert(4, " ");
  Fetch(s, ' ');
  TrimLeftInPlace(s);
}

char DateSeparator(const std::string& s) {
  const std::size_t dash = s.find('-');
  const std::size_t space = s.find(' ');
  // A dash counts only before the first blank: "15-Nov-1994 08:12:31" is split at dashes, while in
  // "15 Nov 1994 08:12:31 -0500" the dash belongs to the zone.
  if (dash == std::string::npos || dash == 0) return ' ';
  return space != std::string::npos && dash < space ? '-' : ' ';
}

DateTime ReadDate(std::string& s) {
  const char separator = DateSeparator(s);
  const std::string first = s.substr(0, s.find(separator));
  int day, month;
  const auto read_day = [&] {
    day = IntegerOr(Fetch(s, separator), 1);
    TrimLeftInPlace(s);
  };
  const auto read_month = [&] {
    month = MonthFromName(Fetch(s, separator));
    TrimLeftInPlace(s);
  };
  // The first token settles the order: "Nov 15" is read month first, and anything that is no month
  // name is taken as the day.
  if (MonthFromName(first) != 0) {
    read_month();
    read_day();
  } else {
    read_day();
    read_month();
  }
  std::string token = Fetch(s, ' ');
  // 1900 doubles as the mark for "no year here". In the layout below the token is "10:00:00", so
  // the year is read from the rest, "2000", and the token goes back into `s`, where ReadTime looks
  // for it.
  int year = IntegerOr(token, 1900);
  if (year == 1900) {  // 'Mon Jan 3 10:00:00 2000': the year comes last
    year = IntegerOr(s, 1900);
    s = token;
  }
  // Years of two digits: 00 to 49 are 2000 to 2049, 50 to 99 are 1950 to
  // 1999; of three digits, 1900 is added (RFC 5322 4.3).
  if (year >= 0 && year < 50) {
    year += 2000;
  } else if (year >= 50 && year < 1000) {
    year += 1900;
  }
  return EncodeDate(year, month, day);
}

// Takes "AM" or "PM" off the end of the time token, or as the word after it;
// anywhere else (a zone comment such as "(AMST)") they mean nothing.
void TakeMeridiem(std::string& token, std::string& s, bool& morning, bool& afternoon) {
  const auto ends_with = [&](std::string_view suffix) {
    // Something must stand before the suffix, as in "10:05PM"; the size test also keeps the
    // subtraction from wrapping on short tokens.
    return token.size() > suffix.size() && platform::EqualsNoCase(std::string_view(token).substr(token.size() - 2), suffix);
  };
  if (ends_with("AM") || ends_with("PM")) {
    (ends_with("AM") ? morning : afternoon) = true;
    token.resize(token.size() - 2);
    return;
  }
  const std::string_view next = std::string_view(s).substr(0, s.find(' '));
  if (platform::EqualsNoCase(next, "AM") || platform::EqualsNoCase(next, "PM")) {
    (platform::EqualsNoCase(next, "AM") ? morning : afternoon) = true;
    Fetch(s, ' ');
  }
}

DateTime ReadTime(std::string& s) {
  bool morning = false, afternoon = false;
  // Without a colon the time is midnight and `s` stays whole, so in "15 Nov 1994 +0200" the zone
  // is still there to be read.
  if (s.find(':') == std::string::npos) return 0;
  std::string token = Fetch(s, ' ');
  // Runs before the token is split, as the suffix would otherwise stay attached to the last
  // number.
  TakeMeridiem(token, s, morning, afternoon);
  int hour = IntegerOr(Fetch(token, ':'), 0);
  const int minute = IntegerOr(Fetch(token, ':'), 0);
  const int second = IntegerOr(token.substr(0, token.find(' ')), 0);
  TrimLeftInPlace(s);
  // On the 12-hour clock 12:30 AM is 0:30, 12:30 PM stays 12:30 and 1:05 PM becomes 13:05. Hours
  // above 12 are left alone even with PM.
  if (morning && hour == 12) {
    hour = 0;
  } else if (!morning && afternoon && hour < 12) {
    hour += 12;
  }
  return EncodeTime(hour, minute, second);
}

std::string TwoDigits(long value) {
  char text[24];  // room for any long, so no build warns of truncation
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

}  // namespace

int WeekdayFromName(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kParseWeekdays); ++i) {
    if (platform::EqualsNoCase(text, kParseWeekdays[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

int MonthFromName(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kParseMonths); ++i) {
    if (platform::EqualsNoCase(text, kParseMonths[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

namespace {

// Tabs and runs of blanks read as one blank.
std::string SingleBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The readers split at ' ' alone, so tabs and the line ends of a folded header have to become
    // blanks first.
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

}  // namespace

DateTime ParseDateTimeText(std::string& s) {
  s = SingleBlanks(platform::Trim(s));
  if (s.empty()) return 0;
  try {
    RemoveWeekday(s);
    DateTime result = ReadDate(s);
    result += ReadTime(s);
    TrimLeftInPlace(s);
    return result;
  } catch (const Unreadable&) {
    return 0;
  }
}

namespace {

// The zone names of RFC 5322 4.3 with their offsets in hours.
struct ZoneName {
  std::string_view name;
  int hours;
};
constexpr ZoneName kZoneNames[] = {{"UT", 0},  {"GMT", 0}, {"EST", -5}, {"EDT", -4}, {"CST", -6},
                                   {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "+hhmm" or "-hhmm": exactly four digits, and a sensible time.
DateTime NumericZone(std::string_view t) {
  // "+0200 (CEST)" passes, while "+02001" is refused because a fifth digit follows.
  if (t.size() < 5 || !platform::IsPlainDigits(t.substr(1, 4)) || (t.size() > 5 && IsDigit(t[5]))) return 0;
  try {
    // "+0200" gives 2/24 of a day; "+0275" fails the minute check and so counts as no offset.
    const DateTime offset = EncodeTime(StrictInteger(t.substr(1, 2)), StrictInteger(t.substr(3, 2)), 0);
    return t[0] == '-' ? -offset : offset;
  } catch (const Unreadable&) {
    return 0;
  }
}

}  // namespace

DateTime ZoneOffsetFromText(std::string_view text) {
  const std::string_view t = platform::Trim(text);
  if (t.empty()) return 0;
  if (t[0] == '+' || t[0] == '-') return NumericZone(t);
  // Only the leading letters are compared, so "EST (winter)" still gives -5/24. The cast to
  // unsigned char is needed because isalpha is undefined for negative values.
  std::size_t letters = 0;
  while (letters < t.size() && std::isalpha(static_cast<unsigned char>(t[letters])) != 0) ++letters;
  for (const ZoneName& zone : kZoneNames) {
    if (platform::EqualsNoCase(t.substr(0, letters), zone.name)) return zone.hours / 24.0;
  }
  return 0;
}

DateTime ParseInternetDate(std::string_view text) {
  if (text.empty()) return 0;
  std::string rest(text);
  // Must run before the zone is read, since it leaves the zone in `rest`. For 08:12:31 +0200 the
  // next step gives 06:12:31 UTC, and on a machine at +0100 the result is 07:12:31.
  DateTime d = ParseDateTimeText(rest);
  d -= ZoneOffsetFromText(rest);
  return d + platform::LocalUtcOffset();
}

std::string FormatZoneOffset(bool as_gmt, DateTime offset) {
  // A day fraction is seldom exact, so it is rounded to whole minutes: -5.5/24 gives 330 and
  // prints as "-0530". An offset that rounds to 0 takes "+" even when it is slightly negative.
  const long minutes = std::lround(std::fabs(offset) * 1440.0);
  if (as_gmt && minutes == 0) return "GMT";
  return (offset < 0 && minutes != 0 ? "-" : "+") + TwoDigits(minutes / 60) + TwoDigits(minutes % 60);
}

std::string FormatInternetDate(DateTime value, bool as_gmt) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  char text[96];  // room for any int fields
  // DayOfWeek and the month count from 1 and the name tables from 0, hence the subtractions.
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d ", kWeekdays[platform::DayOfWeek(value) - 1],
                f.day, kMonths[f.month - 1], f.year, f.hour, f.minute, f.second);
  // The value is not converted to GMT: as_gmt affects only how a zero offset is spelled.
  return text + FormatZoneOffset(as_gmt, platform::LocalUtcOffset());
}

}  // namespace qf::message
