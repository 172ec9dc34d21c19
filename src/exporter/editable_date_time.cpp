/*
 * Turns date-times into editable text and back. The date writer and the parser both take their
 * field order from the locale's short date format, so they must keep deriving it the same way. The
 * combined writer joins the date and time writers' results, and the parser tries ISO before the
 * locale's order.
 */
#include "exporter/editable_date_time.h"

#include <cstdio>

#include "platform/date_time_parser.h"
#include "platform/iso_date_time.h"

namespace qf::exporter {
namespace {

// The locale's date separator when it uses one that the parser reads, else "/".
char DateSeparator(const LocaleFormats& locale) {
  for (const char c : locale.ShortDateFormat) {
    // The first match wins: "dd.MM.yyyy" gives ".", whatever follows it.
    if (c == '/' || c == '.' || c == '-') return c;
  }
  return '/';
}

}  // namespace

std::string FormatEditableDate(const LocaleFormats& locale, platform::DateTime value) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  const char sep = DateSeparator(locale);
  char text[48];
  // Only order and separator come from the locale; padding is fixed, so 5 March 2026 under
  // "M/d/yy" becomes "03/05/2026".
  switch (platform::DateOrderOf(locale.ShortDateFormat)) {
    case platform::DateOrder::DayMonthYear:
      std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", f.day, sep, f.month, sep, f.year);
      break;
    case platform::DateOrder::MonthDayYear:
      std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", f.month, sep, f.day, sep, f.year);
      break;
    case platform::DateOrder::YearMonthDay:
      std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", f.year, sep, f.month, sep, f.day);
      break;
  }
  return text;
}

std::string FormatEditableTime(platform::DateTime value) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", f.hour, f.minute, f.second);
  return text;
}

std::string FormatEditableDateTime(const LocaleFormats& locale, platform::DateTime value) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  std::string text = FormatEditableDate(locale, value);
  // One second past midnight still appends " 00:00:01"; fractions of a second are not written.
  if (f.hour != 0 || f.minute != 0 || f.second != 0) text += " " + FormatEditableTime(value);
  return text;
}

std::optional<platform::DateTime> ParseEditableDateTime(const LocaleFormats& locale, std::string_view text) {
  // Must come first, so that a leading year is not read in the locale's order.
  if (const auto iso = platform::ParseIsoDateTime(text)) return iso;  // "2026-03-15 08:07" under every locale
  const int year = platform::DecodeDateTime(platform::Now()).year;
  return platform::ParseDateTimeText(text, platform::DateOrderOf(locale.ShortDateFormat), year);
}

}  // namespace qf::exporter
