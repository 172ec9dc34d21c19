#include "platform/iso_date_time.h"

#include <cstdio>

namespace qf::platform {
namespace {

// Reads exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t digits) {
  if (text.size() - at < digits) return std::nullopt;
  int value = 0;
  for (std::size_t end = at + digits; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

bool Skip(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// Reads "HH:MM" or "HH:MM:SS" at `at` into `f`.
bool ReadTime(std::string_view text, std::size_t& at, CalendarFields& f) {
  const auto hour = Digits(text, at, 2);
  if (!hour || !Skip(text, at, ':')) return false;
  const auto minute = Digits(text, at, 2);
  if (!minute) return false;
  f.hour = *hour, f.minute = *minute;
  if (Skip(text, at, ':')) {
    const auto second = Digits(text, at, 2);
    if (!second) return false;
    f.second = *second;
  }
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
  const auto year = Digits(text, at, 4);
  if (!year || !Skip(text, at, '-')) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || !Skip(text, at, '-')) return std::nullopt;
  const auto day = Digits(text, at, 2);
  if (!day) return std::nullopt;
  f.year = *year, f.month = *month, f.day = *day;
  if (at < text.size()) {
    if ((!Skip(text, at, 'T') && !Skip(text, at, ' ')) || !ReadTime(text, at, f)) return std::nullopt;
  }
  if (at != text.size() || !IsRealDay(f)) return std::nullopt;
  return EncodeDateTime(f);
}

}  // namespace qf::platform
