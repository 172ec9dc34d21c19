/*
 * Converts between DateTime and ISO text by way of CalendarFields. Parsing moves one index, `at`,
 * through the text from part to part and gives up at the first part that does not fit.
 */
#include "platform/iso_date_time.h"

#include "platform/text.h"

#include <cstdio>

namespace qf::platform {
namespace {

// Reads "HH:MM" or "HH:MM:SS" at `at` into `f`.
bool ReadTime(std::string_view text, std::size_t& at, CalendarFields& f) {
  const auto hour = ReadDigits(text, at, 2);
  if (!hour || !SkipChar(text, at, ':')) return false;
  const auto minute = ReadDigits(text, at, 2);
  if (!minute) return false;
  f.hour = *hour, f.minute = *minute;
  if (SkipChar(text, at, ':')) {
    const auto second = ReadDigits(text, at, 2);
    if (!second) return false;
    f.second = *second;
  }
  // The digits alone would allow 99, so the ranges are checked here; a leap second (60) is
  // refused.
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

}  // namespace

std::string FormatIsoDateTime(DateTime value) {
  const CalendarFields f = DecodeDateTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return text;
}

std::optional<DateTime> ParseIsoDateTime(std::string_view text) {
  std::size_t at = 0;
  CalendarFields f;
  const auto year = ReadDigits(text, at, 4);
  if (!year || !SkipChar(text, at, '-')) return std::nullopt;
  const auto month = ReadDigits(text, at, 2);
  if (!month || !SkipChar(text, at, '-')) return std::nullopt;
  const auto day = ReadDigits(text, at, 2);
  if (!day) return std::nullopt;
  f.year = *year, f.month = *month, f.day = *day;
  // A date alone is complete, and the time fields then keep their initial values.
  if (at < text.size()) {
    if ((!SkipChar(text, at, 'T') && !SkipChar(text, at, ' ')) || !ReadTime(text, at, f)) return std::nullopt;
  }
  // Anything left after the last part makes the whole text invalid, and the day is checked before
  // it is encoded.
  if (at != text.size() || !IsRealDay(f)) return std::nullopt;
  return EncodeDateTime(f);
}

}  // namespace qf::platform
